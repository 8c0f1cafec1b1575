// The POSIX pieces the shell stands on: the lock file of a mode, console keys without a terminal, thread
// names.
#include "platform/ConsoleKeys.h"
#include "platform/SingleInstanceLock.h"
#include "platform/StopSignals.h"
#include "platform/ThreadName.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <thread>

TEST(SingleInstanceLockTest, OneHolderPerNameUntilItGoes)
{
    const std::string folder = Poco::TemporaryFile::tempName();
    Poco::File(folder).createDirectories();
    setenv(CSingleInstanceLock::kFolderVariable, folder.c_str(), 1);
    {
        CSingleInstanceLock first("TVK03_MEAS");
        ASSERT_TRUE(first.TryLock());
        EXPECT_TRUE(first.TryLock());
        CSingleInstanceLock second("TVK03_MEAS");
        EXPECT_FALSE(second.TryLock());
        CSingleInstanceLock other("TVK03_EVAL");
        EXPECT_TRUE(other.TryLock());
        EXPECT_EQ(folder + "/TVK03_MEAS.lock", first.GetPath());
    }
    CSingleInstanceLock again("TVK03_MEAS");
    EXPECT_TRUE(again.TryLock());
    unsetenv(CSingleInstanceLock::kFolderVariable);
    Poco::File(folder).remove(true);
}

TEST(ConsoleKeysTest, WithoutATerminalNoKeyIsEverPressed)
{
    // ctest runs the tests with standard input that is not a terminal.
    CConsoleKeys keys;
    EXPECT_FALSE(keys.KeyPressed());
    EXPECT_EQ(-1, keys.ReadKey());
}

TEST(ThreadNameTest, LongNamesAreCutToFifteenCharacters)
{
    std::string seen;
    std::thread named([&seen] {
        SetCurrentThreadName("GUI-connection-number-1");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
    });
    named.join();
    EXPECT_EQ("GUI-connection-", seen);
}

TEST(StopSignalsTest, SignalsWaitToBeTakenAndAreDroppedWhenTheObjectGoes)
{
    {
        CStopSignals signals;
        EXPECT_EQ(0, signals.Take());
        // Each would end the test program, were it not blocked.
        for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(CStopSignals::Name(signalNumber));
            ASSERT_EQ(0, raise(signalNumber));
            EXPECT_EQ(signalNumber, signals.Take());
            EXPECT_EQ(0, signals.Take());
        }
        // One still waiting when the object goes is dropped, not delivered.
        ASSERT_EQ(0, raise(SIGTERM));
    }
    sigset_t blocked;
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, nullptr, &blocked));
    EXPECT_EQ(0, sigismember(&blocked, SIGTERM)) << "the thread's mask is given back";
    struct sigaction action = {};
    ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &action));
    EXPECT_EQ(SIG_DFL, action.sa_handler) << "the action is given back";
    EXPECT_EQ("SIGHUP", CStopSignals::Name(SIGHUP));
    EXPECT_EQ("signal 10", CStopSignals::Name(10));
}
