// What an entry of a data folder is, taken from the entry itself and never from what a symbolic link points
// at (lstat), or from an open file (fstat): whatever the core writes, renames or removes in such a folder must
// not follow a link out of it, and whatever it reads or writes must be a regular file.
#pragma once

#include "FileDescriptor.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace FolderEntry {

enum class Kind { Absent, RegularFile, Directory, SymbolicLink, Fifo, Socket, Device, Other, Unexaminable };

// The kind of the entry at the path (lstat).
Kind KindOf(const std::string& path);
// The kind of the entry under the name in an open folder (its descriptor), the entry itself.
Kind KindIn(int folder, const std::string& name);
// The kind of a file by its mode (the st_mode of stat or fstat).
Kind KindOfMode(mode_t mode);

// The names in an open folder, "." and ".." left out, read through a descriptor of their own (the folder's stays
// where it is); path names the folder in a failure (Poco::FileException).
std::vector<std::string> NamesIn(const CFileDescriptor& folder, const std::string& path);

// The kind in words, for an error that names the entry: "a directory", "a FIFO", "a symbolic link", ...
std::string Describe(Kind kind);

// The folder an entry lies in and the entry's name there, split at the path's last '/' as the text stands: "."
// is the folder of a bare name, "/" that of an entry of the root.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// The path without the '/' at its end ("/" stays as it is).
std::string WithoutTrailingSeparator(std::string path);

}  // namespace FolderEntry
