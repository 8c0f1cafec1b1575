#include "StartLogStamp.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace StartLogStamp {

namespace {

// Far more starts than a second can hold; a folder that refuses this many names is not worth probing on.
constexpr int kMaxStampVariants = 1000;

std::string Variant(const std::string& startTimeStamp, int variant)
{
    return variant <= 1 ? startTimeStamp : startTimeStamp + "_" + std::to_string(variant);
}

}  // namespace

std::string CreateMainLog(const std::string& startTimeStamp,
                          const std::function<std::string(const std::string& stamp)>& mainLogPathOf)
{
    for (int variant = 1; variant <= kMaxStampVariants; ++variant) {
        const std::string stamp = Variant(startTimeStamp, variant);
        const int file = ::open(mainLogPathOf(stamp).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666);
        if (file >= 0) {
            ::close(file);
            return stamp;
        }
        if (errno != EEXIST)
            break;
    }
    return startTimeStamp;
}

}  // namespace StartLogStamp
