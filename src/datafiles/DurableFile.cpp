/*
 * Puts a finished file under its target's name, syncing the folder only after the rename it must
 * record.
 */
#include "DurableFile.h"

#include "DataFile.h"

#include <Poco/Path.h>

namespace DurableFile {

void MoveSyncedOver(const std::string& writtenPath, const std::string& targetPath)
{
    DataFile::RenameOver(writtenPath, targetPath);
    DataFile::SyncFolder(Poco::Path(targetPath).makeParent().toString(Poco::Path::PATH_UNIX));
}

}  // namespace DurableFile
