// The writer-first lock lets a waiting writer in before the readers that come after it, so that GUI readers
// taking turns never keep the data thread out. A wait for it that gives up: a GUI connection waits for the
// opened measurement while the data thread holds it for a read of a hung disk, and gives up once the core ends
// its connections. A waiter that gives up takes nothing and leaves nothing behind: readers that queued behind a
// writer that gave up go on, and the lock serves everyone once its holder lets go.
#include "core/WriterFirstMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kPoll{10};
// Generous: bounds a waiter that would otherwise wait for good.
constexpr std::chrono::seconds kBound{20};

// Waits until a writer is seen waiting for the lock that a reader holds: a reader that comes now is refused
// (it gives up at its first look), where it would be let in beside the holder while no writer waits. False when
// none was seen within the bound.
bool WaitUntilAWriterWaits(CWriterFirstMutex& mutex)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!mutex.LockSharedUnless([] { return true; }, std::chrono::milliseconds(1)))
            return true;
        mutex.unlock_shared();
        std::this_thread::yield();
    }
    return false;
}

// The order in which the waiters got the lock.
class EntryOrder {
public:
    void Enter(const std::string& who)
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_order.push_back(who);
    }
    std::vector<std::string> Order()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_order;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_order;
};

// A reader holds the lock; a writer comes and waits; then a second reader comes and is seen waiting (or let in).
// Once the first reader lets go, the writer goes first, whichever way it waits.
TEST(WriterFirstMutexTest, AWaitingWriterIsLetInBeforeTheReadersThatComeAfterIt)
{
    const struct {
        const char* legend;
        bool givesUp;
    } cases[] = {{"a writer that waits for good", false}, {"a writer that would give up", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CWriterFirstMutex mutex;
        EntryOrder entries;
        std::shared_lock<CWriterFirstMutex> firstReader(mutex);
        auto writer = std::async(std::launch::async, [&] {
            if (test.givesUp)
                ASSERT_TRUE(mutex.LockUnless([] { return false; }, kPoll));
            else
                mutex.lock();
            entries.Enter("writer");
            mutex.unlock();
        });
        if (!WaitUntilAWriterWaits(mutex)) {
            ADD_FAILURE() << "the writer was never seen waiting";
            firstReader.unlock();
            writer.wait();
            continue;
        }

        // The later reader's look at what would end its wait shows it waiting; a lock that lets it in at once
        // never looks.
        std::atomic<bool> readerWaits{false};
        std::atomic<bool> readerIn{false};
        auto reader = std::async(std::launch::async, [&] {
            const auto waits = [&] {
                readerWaits = true;
                return false;
            };
            ASSERT_TRUE(mutex.LockSharedUnless(waits, kPoll));
            readerIn = true;
            entries.Enter("reader");
            mutex.unlock_shared();
        });
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!readerWaits && !readerIn && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_FALSE(readerIn) << "a reader that came after a waiting writer was let in beside the holder";

        firstReader.unlock();
        ASSERT_EQ(std::future_status::ready, writer.wait_for(kBound)) << "the writer never got the lock";
        ASSERT_EQ(std::future_status::ready, reader.wait_for(kBound)) << "the later reader never got the lock";
        writer.get();
        reader.get();
        EXPECT_EQ((std::vector<std::string>{"writer", "reader"}), entries.Order());
    }
}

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
