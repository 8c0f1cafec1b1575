/*
 * Sorts a path into a kind with one lstat call and words that kind for error texts.
 */
#include "FolderEntry.h"

#include <cerrno>
#include <sys/stat.h>

namespace FolderEntry {

Kind KindOf(const std::string& path)
{
    struct stat info {};
    // Only ENOENT proves absence. Any other failure, such as EACCES, leaves open what is there.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Kind::Absent : Kind::Unexaminable;
    if (S_ISREG(info.st_mode))
        return Kind::RegularFile;
    if (S_ISDIR(info.st_mode))
        return Kind::Directory;
    if (S_ISLNK(info.st_mode))
        return Kind::SymbolicLink;
    return Kind::Other;
}

std::string Describe(Kind kind)
{
    switch (kind) {
    case Kind::Absent: return "absent";
    case Kind::RegularFile: return "a file";
    case Kind::Directory: return "a directory";
    case Kind::SymbolicLink: return "a symbolic link";
    case Kind::Unexaminable: return "an entry that cannot be examined";
    // Leaves the switch for the final return, which also answers a value outside the enumeration.
    case Kind::Other: break;
    }
    return "neither a file, a directory nor a symbolic link";
}

}  // namespace FolderEntry
