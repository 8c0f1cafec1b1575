#include "FreshFolder.h"

#include "DataFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FreshFolder {

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    throw Poco::FileException(Poco::format("%s is not the folder the start made: %s", path, why));
}

// Whether a folder made at madeAt was made no earlier than the moment. A file system that stamps whole seconds
// only is compared by the second.
bool MadeNoEarlier(const struct statx_timestamp& madeAt, const struct timespec& moment)
{
    if (madeAt.tv_sec != moment.tv_sec || madeAt.tv_nsec == 0)
        return madeAt.tv_sec >= moment.tv_sec;
    return static_cast<long>(madeAt.tv_nsec) >= moment.tv_nsec;
}

}  // namespace

struct timespec MomentBeforeMaking()
{
    // The kernel stamps a new folder from the coarse clock (or a finer one, never behind it).
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

void RequireMadeSince(const CFileDescriptor& folder, const std::string& path, const struct timespec& beforeMaking)
{
    struct statx info {};
    if (::statx(folder.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        throw Poco::FileException(DataFile::CallFailure("stat", path, errno));
    if (info.stx_uid != ::geteuid())
        Refuse(path, Poco::format("it belongs to user %u", static_cast<unsigned>(info.stx_uid)));
    const std::vector<std::string> names = FolderEntry::NamesIn(folder, path);
    if (!names.empty())
        Refuse(path,
               Poco::format("it holds %s entries, '%s' among them", std::to_string(names.size()), names.front()));
    if ((info.stx_mask & STATX_BTIME) != 0 && !MadeNoEarlier(info.stx_btime, beforeMaking))
        Refuse(path, "it was made before the start");
}

}  // namespace FreshFolder
