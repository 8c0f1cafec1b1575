// Several threads read their first data-format documents at the same moment: the parser registries are
// made once under their creation locks and then shared without locking.
#include "TestFiles.h"

#include <opix/Component.h>
#include <opix/DataFormat.h>

#include <QString>
#include <QDomDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace opix;

TEST(ParserRegistry, FirstUseFromManyThreadsAtOnce)
{
    const std::vector<std::string> replies = {readTestData("range_v0.xml"), readTestData("range_v2.xml"),
                                              readTestData("image_v2.xml"), readTestData("image_v0.xml")};
    // Qt fills its text-codec cache on the first XML document it reads and writes, under its own futex-based
    // lock, which the thread sanitizer cannot see; that happens here, before the threads, and without the
    // library, so the registries are still made by the threads' first reads.
    QDomDocument warmUp;
    ASSERT_TRUE(warmUp.setContent(QString::fromUtf8("<warm-up/>")));
    ASSERT_FALSE(warmUp.toString(1).isEmpty());

    const int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            for (int round = 0; round < 20; ++round) {
                DataFormat format;
                const std::string& reply = replies[(t + round) % replies.size()];
                if (format.init(reply.c_str()) != 0 || format.dataSize() <= 0) {
                    ++failures;
                }
                // The own format, with traits, goes through the traits registry as well.
                DataFormat copy;
                if (copy.init(format.toString().c_str()) != 0 || copy.getComponent(0)->getTraits() == nullptr) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
