// The POSIX pieces the shell stands on: the lock file of a mode, console keys without a terminal, thread
// names.
#include "platform/ConsoleKeys.h"
#include "platform/SingleInstanceLock.h"
#include "platform/ThreadName.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <pthread.h>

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
        EXPECT_EQ("", second.GetOpenFailure()) << "held by another: no failure of its own";
        CSingleInstanceLock other("TVK03_EVAL");
        EXPECT_TRUE(other.TryLock());
        EXPECT_EQ(folder + "/TVK03_MEAS.lock", first.GetPath());
    }
    CSingleInstanceLock again("TVK03_MEAS");
    EXPECT_TRUE(again.TryLock());
    unsetenv(CSingleInstanceLock::kFolderVariable);
    Poco::File(folder).remove(true);
}

TEST(SingleInstanceLockTest, AMissingLockFolderIsSaidNotTakenForAnotherHolder)
{
    const std::string folder = Poco::TemporaryFile::tempName() + "/missing";
    setenv(CSingleInstanceLock::kFolderVariable, folder.c_str(), 1);
    CSingleInstanceLock lock("TVK03_MEAS");
    EXPECT_FALSE(lock.TryLock());
    EXPECT_EQ("The lock folder '" + folder + "' does not exist (environment variable TVK_LOCK_DIR).",
              lock.GetOpenFailure());
    unsetenv(CSingleInstanceLock::kFolderVariable);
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
