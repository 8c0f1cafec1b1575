#include "TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace {

// The C library's own default where TZ is not set (TZDEFAULT); a leading ':' names a zone file.
const char* const kDefaultZone = ":/etc/localtime";

}  // namespace

void ReadTimeZoneBeforeThreads()
{
    // An operator's TZ, an empty one (UTC) included, stays as it is.
    ::setenv("TZ", kDefaultZone, 0);
    ::tzset();
}
