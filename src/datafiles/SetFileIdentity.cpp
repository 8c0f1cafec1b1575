#include "SetFileIdentity.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "RunFolder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>

namespace {

// The field as a number of at most the largest value its type holds; false for any other text (no digits, a
// sign, a blank, a number too large), which is never read as another number.
bool ReadNumber(const std::string& text, uint64_t largest, uint64_t& number)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = 0;
    for (const char digit : text) {
        const uint64_t value = static_cast<uint64_t>(digit - '0');
        if (number > (largest - value) / 10)
            return false;
        number = number * 10 + value;
    }
    return true;
}

}  // namespace

S_SetFileIdentity S_SetFileIdentity::Of(const struct stat& status)
{
    S_SetFileIdentity identity;
    identity.inode = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
    return identity;
}

std::string S_SetFileIdentity::Text() const
{
    char text[96];
    std::snprintf(text, sizeof text, "%" PRIu64 " %" PRId64 " %" PRId64 ".%09" PRId64, inode, size, modifiedSeconds,
                  modifiedNanoseconds);
    return text;
}

bool S_SetFileIdentity::Parse(const std::string& text, S_SetFileIdentity& identity)
{
    return WhyNotParsed(text, identity).empty();
}

std::string S_SetFileIdentity::WhyNotParsed(const std::string& text, S_SetFileIdentity& identity)
{
    const std::string::size_type first = text.find(' ');
    const std::string::size_type second = first == std::string::npos ? first : text.find(' ', first + 1);
    const std::string::size_type point = second == std::string::npos ? second : text.find('.', second + 1);
    if (point == std::string::npos)
        return "'" + text + "' is not an inode, a size and a time of change";
    const std::string fields[] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1, point - second - 1), text.substr(point + 1)};
    const char* const meanings[] = {"inode", "size", "time of change", "nanoseconds of its time of change"};
    const uint64_t largest[] = {UINT64_MAX, INT64_MAX, INT64_MAX, 999999999};
    uint64_t numbers[4] = {};
    for (int i = 0; i < 4; ++i)
        if (!ReadNumber(fields[i], largest[i], numbers[i]) || (i == 3 && fields[i].size() != 9))
            return "its " + std::string(meanings[i]) + " '" + fields[i] + "' is no number that the field holds";
    identity.inode = numbers[0];
    identity.size = static_cast<int64_t>(numbers[1]);
    identity.modifiedSeconds = static_cast<int64_t>(numbers[2]);
    identity.modifiedNanoseconds = static_cast<int64_t>(numbers[3]);
    return "";
}

std::string S_SetFileIdentity::WhyNotUnder(const CRunFolder& folder, const std::string& name) const
{
    struct stat entry {};
    const std::string notRegular = folder.WhyNoRegularFile(name, entry);
    if (!notRegular.empty())
        return notRegular;
    const S_SetFileIdentity found = Of(entry);
    // A folder copied or moved to another disk with its files' times (cp -a, a backup restored) holds every
    // file under another inode: a file of the size and the time of change written is the one written, copied.
    // One the run wrote that was changed since differs in its time.
    if (found.size != size || found.modifiedSeconds != modifiedSeconds ||
        found.modifiedNanoseconds != modifiedNanoseconds)
        return found.inode != inode ? "it is another file" : "it was changed after the set was written";
    if (entry.st_nlink != 1)
        return "it has " + std::to_string(entry.st_nlink) + " names";
    return "";
}
