/*
 * Replaces a board's four texts together; Reset goes through the virtual Set, so an override of
 * Set sees resets too.
 */
#include "MeasHWBoard.h"

void CMeasHWBoard::Reset()
{
    Set("", "", "", "");
}

void CMeasHWBoard::Set(const std::string& newName, const std::string& newSerialNumber, const std::string& newVersion,
                       const std::string& newVersionDetail)
{
    name = newName;
    serialNumber = newSerialNumber;
    version = newVersion;
    versionDetail = newVersionDetail;
}
