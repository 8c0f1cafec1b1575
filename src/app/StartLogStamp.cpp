#include "StartLogStamp.h"

#include "datafiles/DataFile.h"

#include <Poco/Exception.h>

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
        try {
            if (DataFile::CreateIfFree(mainLogPathOf(stamp)).IsOpen())
                return stamp;
        } catch (const Poco::Exception&) {
            break;  // no room or no rights: the log channel says why once its lines cannot be written
        }
    }
    return startTimeStamp;
}

}  // namespace StartLogStamp
