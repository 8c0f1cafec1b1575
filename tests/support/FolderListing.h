// What a folder holds, entry by entry, as a test compares it before and after a core had it: each entry's
// kind, size, modification time and content hash (a link's target in place of its content), taken from the
// entry itself, never through a link.
#pragma once

#include "CoreDataFolder.h"

#include <Poco/DirectoryIterator.h>

#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace realcore {

using FolderListing = std::map<std::string, std::string>;

// FNV-1a: enough to tell a changed content apart in a listing that a failure prints.
inline uint64_t ContentHash(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

inline std::string DescribeEntry(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "unreadable";
    const std::string times =
        std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode)) {
        char target[4096] = {};
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link to " + std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    if (S_ISDIR(info.st_mode))
        return "directory " + times;
    return "file " + std::to_string(info.st_size) + " bytes, modified " + times + ", hash " +
           std::to_string(ContentHash(CoreDataFolder::ReadText(path)));
}

// The file's inode, 0 when there is none: a file renamed over the name has another one.
inline ino_t FileNumber(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

inline FolderListing ListFolder(const std::string& folder)
{
    FolderListing listing;
    listing["."] = DescribeEntry(folder);
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        listing[it.name()] = DescribeEntry(it.path().toString());
    return listing;
}

// The entries that differ between two listings, one a line; empty when none does.
inline std::string ListingChanges(const FolderListing& before, const FolderListing& after)
{
    std::string text;
    for (const auto& entry : before) {
        const auto now = after.find(entry.first);
        if (now == after.end())
            text += "  " + entry.first + " is gone (was " + entry.second + ")\n";
        else if (now->second != entry.second)
            text += "  " + entry.first + ": " + entry.second + " -> " + now->second + "\n";
    }
    for (const auto& entry : after)
        if (before.count(entry.first) == 0)
            text += "  " + entry.first + " is new: " + entry.second + "\n";
    return text;
}

// The names in the folder that a replacement stages under ("<file>.<process>-<n>.part"): none is left by a
// save that ended, whether it put its file in place or failed.
inline std::vector<std::string> StagedReplacementsIn(const std::string& folder)
{
    const std::string suffix = ".part";
    std::vector<std::string> staged;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        if (it.name().size() > suffix.size() &&
            it.name().compare(it.name().size() - suffix.size(), suffix.size(), suffix) == 0)
            staged.push_back(it.name());
    return staged;
}

}  // namespace realcore
