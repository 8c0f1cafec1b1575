/*
 * Renames a written file over its target, then syncs the target's folder, since the new name is an
 * entry of the folder and not part of the file.
 */
#include "DurableFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DurableFile {

namespace {

[[noreturn]] void Fail(const char* call, const std::string& path)
{
    throw Poco::WriteFileException(Poco::format("%s %s: %s", std::string(call), path, std::string(std::strerror(errno))));
}

std::string FolderOf(const std::string& path)
{
    return Poco::Path(path).makeParent().toString(Poco::Path::PATH_UNIX);
}

}  // namespace

void MoveSyncedOver(const std::string& writtenPath, const std::string& targetPath)
{
    if (::rename(writtenPath.c_str(), targetPath.c_str()) != 0)
        Fail("rename", writtenPath);
    std::string folder = FolderOf(targetPath);
    // A bare file name has no parent part, and open fails on an empty path.
    if (folder.empty())
        folder = ".";
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        Fail("open", folder);
    const int result = ::fsync(descriptor);
    // close may change errno, so the error of fsync is saved and put back for Fail to report.
    const int error = errno;
    ::close(descriptor);
    errno = error;
    if (result != 0)
        Fail("fsync", folder);
}

}  // namespace DurableFile
