// The zone a process reads before its threads start: the same local time as the C library's default, an
// operator's TZ kept, and threads that make local times at once, as the core's threads make their time stamps,
// race on nothing (this test runs under the thread sanitizer too, which ends it on a race).
#include "platform/TimeZone.h"

#include <Poco/LocalDateTime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The offset of local time from UTC now, in seconds, as Poco makes it.
int LocalOffsetSeconds()
{
    return Poco::LocalDateTime().tzd();
}

}  // namespace

TEST(TimeZoneTest, ThreadsMakeLocalTimesInTheZoneReadBeforeThemWithoutARace)
{
    const char* given = std::getenv("TZ");
    const std::string operatorZone = given != nullptr ? given : "";
    const int offsetBefore = LocalOffsetSeconds();
    ReadTimeZoneBeforeThreads();
    EXPECT_EQ(offsetBefore, LocalOffsetSeconds());
    if (given != nullptr) {
        EXPECT_EQ(operatorZone, std::getenv("TZ"));
    }

    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([offsetBefore] {
            for (int i = 0; i < 500; ++i) {
                const Poco::LocalDateTime epoch(1970, 1, 1, 0, 0, 0, 0, 0);
                EXPECT_EQ(offsetBefore, Poco::LocalDateTime().tzd());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}
