/*
 * Keeps the four texts as they are given and interprets the date only when GetDate is called.
 */
#include "SWVersion.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeParser.h>

void CSWVersion::Reset()
{
    Set("", "", "", "");
}

void CSWVersion::Set(const std::string& newName, const std::string& newVersion, const std::string& newScmVersion,
                     const std::string& newDate)
{
    name = newName;
    version = newVersion;
    scmVersion = newScmVersion;
    date = newDate;
}

Poco::LocalDateTime CSWVersion::GetDate() const
{
    Poco::DateTime parsed;
    int timeZoneDifferential = 0;
    // The offset comes back apart from the date, in seconds: "+02:00" gives 7200.
    Poco::DateTimeParser::parse("%Y-%m-%dT%H:%M:%S%z", date, parsed, timeZoneDifferential);
    return Poco::LocalDateTime(timeZoneDifferential, parsed);
}
