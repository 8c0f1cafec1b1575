#include "SetFileIdentity.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "RunFolder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>

namespace {

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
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
    const std::string::size_type first = text.find(' ');
    const std::string::size_type second = first == std::string::npos ? first : text.find(' ', first + 1);
    const std::string::size_type point = second == std::string::npos ? second : text.find('.', second + 1);
    if (point == std::string::npos)
        return false;
    const std::string fields[] = {text.substr(0, first), text.substr(first + 1, second - first - 1),
                                  text.substr(second + 1, point - second - 1), text.substr(point + 1)};
    for (const std::string& field : fields)
        if (!IsDigits(field))
            return false;
    if (fields[3].size() != 9)
        return false;
    identity.inode = std::stoull(fields[0]);
    identity.size = std::stoll(fields[1]);
    identity.modifiedSeconds = std::stoll(fields[2]);
    identity.modifiedNanoseconds = std::stoll(fields[3]);
    return true;
}

std::string S_SetFileIdentity::WhyNotUnder(const CRunFolder& folder, const std::string& name) const
{
    struct stat entry {};
    const std::string notRegular = folder.WhyNoRegularFile(name, entry);
    if (!notRegular.empty())
        return notRegular;
    const S_SetFileIdentity found = Of(entry);
    if (found.inode != inode)
        return "it is another file";
    if (found.size != size || found.modifiedSeconds != modifiedSeconds ||
        found.modifiedNanoseconds != modifiedNanoseconds)
        return "it was changed after the set was written";
    if (entry.st_nlink != 1)
        return "it has " + std::to_string(entry.st_nlink) + " names";
    return "";
}
