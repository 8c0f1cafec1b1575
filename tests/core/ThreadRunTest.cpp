// A thread built on the base runs in a Poco thread until its owner raises the stop request from another
// thread; the request flags are shared without a lock.
#include "core/Thread.h"

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class CCountingThread : public CThread {
public:
    void run() override
    {
        for (;;) {
            const int request = GetRequest(150);
            if (request == kStartRequest)
                m_starts.fetch_add(1);
            if (request == kStopRequest)
                break;
            m_loops.fetch_add(1);
            Poco::Thread::yield();
        }
    }

    std::atomic<int> m_starts{0};
    std::atomic<long> m_loops{0};
};

TEST(ThreadRun, OwnerRequestsReachTheRunningThread)
{
    CCountingThread body;
    Poco::Thread thread;
    thread.start(body);
    body.RequestStart();
    while (body.m_starts.load() == 0)
        Poco::Thread::yield();
    body.RequestStop();
    thread.join();
    EXPECT_EQ(body.m_starts.load(), 1);
    EXPECT_GT(body.m_loops.load(), 0);
}

}  // namespace
