#include "FolderEntry.h"

#include "DataFile.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace FolderEntry {

Kind KindOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Absent : Kind::Unexaminable;
    return KindOfMode(info.st_mode);
}

Kind KindIn(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::Absent : Kind::Unexaminable;
    return KindOfMode(info.st_mode);
}

std::vector<std::string> NamesIn(const CFileDescriptor& folder, const std::string& path)
{
    // Opened anew, not duplicated: a duplicate would share the folder's reading position, and a second listing
    // through the same descriptor would start where the first ended.
    const int copy = ::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        throw Poco::FileException(DataFile::CallFailure("open", path, errno));
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(copy), ::closedir);
    if (!directory) {
        const int error = errno;
        ::close(copy);
        throw Poco::FileException(DataFile::CallFailure("opendir", path, error));
    }
    std::vector<std::string> names;
    for (errno = 0; const dirent* entry = ::readdir(directory.get()); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        throw Poco::FileException(DataFile::CallFailure("readdir", path, errno));
    return names;
}

Kind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::RegularFile;
    if (S_ISDIR(mode))
        return Kind::Directory;
    if (S_ISLNK(mode))
        return Kind::SymbolicLink;
    if (S_ISFIFO(mode))
        return Kind::Fifo;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    return Kind::Other;
}

std::string Describe(Kind kind)
{
    switch (kind) {
    case Kind::Absent: return "absent";
    case Kind::RegularFile: return "a file";
    case Kind::Directory: return "a directory";
    case Kind::SymbolicLink: return "a symbolic link";
    case Kind::Fifo: return "a FIFO";
    case Kind::Socket: return "a socket";
    case Kind::Device: return "a device";
    case Kind::Unexaminable: return "an entry that cannot be examined";
    case Kind::Other: break;
    }
    return "neither a file, a directory nor a symbolic link";
}

std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace FolderEntry
