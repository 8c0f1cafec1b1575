// What an entry of a data folder is, taken from the entry itself and never from what a symbolic link points
// at (lstat), or from an open file (fstat): whatever the core writes, renames or removes in such a folder must
// not follow a link out of it, and whatever it reads or writes must be a regular file.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace FolderEntry {

enum class Kind { Absent, RegularFile, Directory, SymbolicLink, Fifo, Socket, Device, Other, Unexaminable };

// Which file an examined entry is, and the state of its bytes: its device and inode, its size and the last change of
// its content. Another file put under the name, or bytes written to the file since, give another identity: work that
// was done on what one look saw (an archive that packed the file) can tell whether the entry is still that.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const Identity& other) const;
    bool operator!=(const Identity& other) const { return !(*this == other); }
};

// The identity that a look (lstat, fstatat) or the look at an open file (fstat) gave.
Identity IdentityOf(const struct stat& status);

// What a look at an entry found: its kind, and for an entry that cannot be examined the system's error (EACCES,
// EIO, ELOOP, ...; 0 for any other kind). Only ENOENT, or ENOTDIR (a folder on the way is a file), is absence. An
// entry examined has its identity too.
struct Look {
    Kind kind;
    int error;
    Identity identity;
};

// The kind of the entry at the path (lstat).
Kind KindOf(const std::string& path);
Look LookAt(const std::string& path);
// The kind of the entry under the name in an open folder (its descriptor), the entry itself.
Kind KindIn(int folder, const std::string& name);
Look LookIn(int folder, const std::string& name);
// The kind of a file by its mode (the st_mode of stat or fstat).
Kind KindOfMode(mode_t mode);

// The kind in words, for an error that names the entry: "a directory", "a FIFO", "a symbolic link", ...
std::string Describe(Kind kind);
// The look in words: as Describe(kind), and for an entry that cannot be examined with the system's reason ("an
// entry that cannot be examined (Permission denied)").
std::string Describe(const Look& look);

// The folder an entry lies in and the entry's name there, split at the path's last '/' as the text stands: "."
// is the folder of a bare name, "/" that of an entry of the root.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// Whether the name names an entry of a folder itself: not empty, not "." or "..", and without a '/' or a NUL,
// so that no call relative to the folder leads out of it through the name.
bool IsPlainName(const std::string& name);
// The path without the '/' at its end ("/" stays as it is).
std::string WithoutTrailingSeparator(std::string path);

}  // namespace FolderEntry
