/*
 * Reduces a stat of a folder, taken through an open descriptor or by path, to the device and inode
 * pair that callers compare.
 */
#include "FolderIdentity.h"

#include "DataFile.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <sys/stat.h>

namespace FolderIdentity {

namespace {

S_FolderIdentity IdentityOf(const struct stat& info)
{
    S_FolderIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

}  // namespace

S_FolderIdentity Of(const CFileDescriptor& folder, const std::string& path)
{
    struct stat info {};
    // Asks the descriptor, not the name, so renaming the folder after its open does not change the
    // answer.
    if (::fstat(folder.Get(), &info) != 0)
        throw Poco::FileException(DataFile::CallFailure("stat", path, errno));
    return IdentityOf(info);
}

S_FolderIdentity At(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw Poco::FileException(DataFile::CallFailure("stat", path, errno));
    return IdentityOf(info);
}

}  // namespace FolderIdentity
