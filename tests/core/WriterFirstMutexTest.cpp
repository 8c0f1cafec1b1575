// A wait for the writer-first lock that gives up: a GUI connection waits for the opened measurement while the
// data thread holds it for a read of a hung disk, and gives up once the core ends its connections. A waiter
// that gives up takes nothing and leaves nothing behind: readers that queued behind a writer that gave up go
// on, and the lock serves everyone once its holder lets go.
#include "core/WriterFirstMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPoll{10};
// Generous: bounds a waiter that would otherwise wait for good.
constexpr std::chrono::seconds kBound{20};

TEST(WriterFirstMutexTest, AWaitThatGivesUpTakesNothingAndLeavesTheLockToTheOthers)
{
    const struct {
        const char* legend;
        bool shared;
    } cases[] = {{"a writer", false}, {"a reader", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CWriterFirstMutex mutex;
        std::atomic<bool> giveUp{false};
        std::unique_lock<CWriterFirstMutex> holder(mutex);
        auto waiter = std::async(std::launch::async, [&] {
            const auto up = [&] { return giveUp.load(); };
            return test.shared ? mutex.LockSharedUnless(up, kPoll) : mutex.LockUnless(up, kPoll);
        });
        EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(100)))
            << "a held lock was taken";
        giveUp = true;
        ASSERT_EQ(std::future_status::ready, waiter.wait_for(kBound)) << "the wait did not give up";
        EXPECT_FALSE(waiter.get());

        // A reader that came after a writer that gave up is not kept out by it, nor a writer after it.
        holder.unlock();
        std::shared_lock<CWriterFirstMutex> reader(mutex, std::defer_lock);
        auto read = std::async(std::launch::async, [&] { reader.lock(); });
        ASSERT_EQ(std::future_status::ready, read.wait_for(kBound)) << "a reader waits for a writer that is gone";
        read.get();
        reader.unlock();
        auto write = std::async(std::launch::async, [&] { holder.lock(); });
        ASSERT_EQ(std::future_status::ready, write.wait_for(kBound)) << "the lock was left taken";
        write.get();
    }
}

TEST(WriterFirstMutexTest, AFreeLockIsTakenWhateverTheWaiterWouldGiveUpFor)
{
    CWriterFirstMutex mutex;
    int looks = 0;
    const auto up = [&] { return ++looks > 0; };
    ASSERT_TRUE(mutex.LockUnless(up, kPoll));
    mutex.unlock();
    ASSERT_TRUE(mutex.LockSharedUnless(up, kPoll));
    mutex.unlock_shared();
    EXPECT_EQ(0, looks) << "a free lock looked at what would end the wait";
}

}  // namespace
