/*
 * Checks an opened folder against a time taken before it was made. A caller takes
 * MomentBeforeMaking first, makes and opens the folder, then hands both to RequireMadeSince, which
 * throws if the folder holds an entry or MadeNoEarlier finds its birth time too early.
 */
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

const long kNanosecondsPerSecond = 1000000000L;

}  // namespace

bool MadeNoEarlier(const struct statx_timestamp& madeAt, const struct timespec& moment)
{
    if (madeAt.tv_sec != moment.tv_sec)
        return madeAt.tv_sec > moment.tv_sec;
    // Trailing zeros of the stamp give its precision: 250000000 ns yields 10000000, so a moment of
    // 257000000 in the same second is cut to 250000000 and passes. A stamp of 0 yields a whole
    // second.
    long precision = 1;
    while (precision < kNanosecondsPerSecond && madeAt.tv_nsec % (precision * 10) == 0)
        precision *= 10;
    return static_cast<long>(madeAt.tv_nsec) >= moment.tv_nsec - moment.tv_nsec % precision;
}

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
    const std::vector<std::string> names = DataFile::EntryNamesIn(folder, path);
    if (!names.empty())
        Refuse(path,
               Poco::format("it holds %s entries, '%s' among them", std::to_string(names.size()), names.front()));
    // Where the returned mask lacks STATX_BTIME there is no birth time to compare, and emptiness
    // alone decides.
    if ((info.stx_mask & STATX_BTIME) != 0 && !MadeNoEarlier(info.stx_btime, beforeMaking))
        Refuse(path, "it was made before the start");
}

}  // namespace FreshFolder
