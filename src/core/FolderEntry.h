// What an entry of a measurement folder is, taken from the entry itself and never from what a symbolic link
// points at: whatever the core writes, renames or removes in such a folder must not follow a link out of it.
#pragma once

#include <string>

namespace FolderEntry {

enum class Kind { Absent, RegularFile, Directory, SymbolicLink, Other, Unexaminable };

// The kind of the entry at the path (lstat).
Kind KindOf(const std::string& path);

// The kind in words, for an error that names the entry: "a directory", "a symbolic link", ...
std::string Describe(Kind kind);

}  // namespace FolderEntry
