#include "FolderEntry.h"

#include <cerrno>
#include <fcntl.h>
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

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string WithoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace FolderEntry
