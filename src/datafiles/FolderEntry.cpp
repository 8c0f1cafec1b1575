/*
 * Classifies file system entries without following a link in the last part of the path, and splits
 * paths purely as text. The lookups by path and by open folder both hand their raw result to
 * Looked, which turns it into a kind, an error and an identity; KindOf and KindIn keep just the
 * kind. No state is held, so an answer describes the entry only at the moment of the call.
 */
#include "FolderEntry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace FolderEntry {

namespace {

// The look that fstatat gave (its result and the errno it left).
Look Looked(int result, const struct stat& info)
{
    if (result == 0)
        return {KindOfMode(info.st_mode), 0, IdentityOf(info)};
    // errno still belongs to the caller's lstat or fstatat, so no other call may come between that
    // and this test.
    if (errno == ENOENT || errno == ENOTDIR)
        return {Kind::Absent, 0, {}};
    return {Kind::Unexaminable, errno, {}};
}

}  // namespace

bool Identity::operator==(const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

Identity IdentityOf(const struct stat& status)
{
    Identity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    // The modification time stays the same through a chmod or a rename, so neither alters the
    // identity.
    identity.changedSeconds = status.st_mtim.tv_sec;
    identity.changedNanoseconds = status.st_mtim.tv_nsec;
    return identity;
}

Kind KindOf(const std::string& path)
{
    return LookAt(path).kind;
}

Look LookAt(const std::string& path)
{
    struct stat info {};
    const int result = ::lstat(path.c_str(), &info);
    return Looked(result, info);
}

Kind KindIn(int folder, const std::string& name)
{
    return LookIn(folder, name).kind;
}

Look LookIn(int folder, const std::string& name)
{
    struct stat info {};
    const int result = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    return Looked(result, info);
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

std::string Describe(const Look& look)
{
    if (look.kind == Kind::Unexaminable && look.error != 0)
        return Describe(look.kind) + " (" + std::strerror(look.error) + ")";
    return Describe(look.kind);
}

std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    // "a/b/" gives "a/b" here and an empty name in NameOf; "/x" needs its own case, as the text
    // before its slash is empty.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPlainName(const std::string& name)
{
    // A std::string can hold a NUL, but c_str() readers stop there: "a", NUL, "b" would look up
    // "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string WithoutTrailingSeparator(std::string path)
{
    // Repeated separators all go, so "a//" becomes "a", while the size test leaves one character
    // of "//".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace FolderEntry
