#include "DurableFile.h"

#include "DataFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace DurableFile {

void MoveSyncedOver(const std::string& writtenPath, const std::string& targetPath)
{
    if (::rename(writtenPath.c_str(), targetPath.c_str()) != 0)
        throw Poco::WriteFileException(
            Poco::format("rename %s: %s", writtenPath, std::string(std::strerror(errno))));
    DataFile::SyncFolder(Poco::Path(targetPath).makeParent().toString(Poco::Path::PATH_UNIX));
}

}  // namespace DurableFile
