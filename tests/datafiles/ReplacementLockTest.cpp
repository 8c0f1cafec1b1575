// A save waits for the lock of its file within one bound, counted from when it asked: saves that queue behind
// one held up by another process are each refused at that bound, not one bound later per save ahead of them,
// and each refusal says what kept the file.
#include "datafiles/ReplacementLock.h"
#include "support/FileLockHeldElsewhere.h"

#include <Poco/Exception.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Short enough for a quick test, long enough that a refusal at twice the bound stands out from one at the
// bound on a busy machine.
constexpr milliseconds kBound{2000};
constexpr milliseconds kSlack{1500};

// What asking for the lock came to: the refusal's text (empty when the lock was taken) and how long it took.
struct S_Outcome {
    std::string refusal;
    milliseconds waited{0};
};

S_Outcome AskForLock(const std::string& path)
{
    S_Outcome outcome;
    const auto asked = Clock::now();
    try {
        const CReplacementLock lock(path, kBound);
    } catch (const Poco::FileException& refused) {
        outcome.refusal = refused.message();
    }
    outcome.waited = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
    return outcome;
}

class ReplacementLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.createDirectories();
        std::ofstream(m_path) << "<CFGZAVvNET/>";
    }

    Poco::TemporaryFile m_folder;
    const std::string m_path = m_folder.path() + "/cfg_zav.xml";
};

}  // namespace

TEST_F(ReplacementLockTest, SavesQueuedBehindALockHeldElsewhereAreEachRefusedAtTheOneBound)
{
    CFileLockHeldElsewhere otherProcess(m_path);
    constexpr int kSaves = 3;
    std::vector<S_Outcome> outcomes(kSaves);
    std::vector<std::thread> saves;
    for (S_Outcome& outcome : outcomes)
        saves.emplace_back([&] { outcome = AskForLock(m_path); });
    for (std::thread& save : saves)
        save.join();

    for (const S_Outcome& outcome : outcomes) {
        EXPECT_NE(std::string::npos, outcome.refusal.find(m_path + " is kept locked by another "))
            << outcome.refusal;
        EXPECT_NE(std::string::npos, outcome.refusal.find("for longer than a save takes; nothing is written"))
            << outcome.refusal;
        EXPECT_GE(outcome.waited.count(), (kBound - milliseconds(50)).count()) << "ms: refused before the bound";
        EXPECT_LT(outcome.waited.count(), (kBound + kSlack).count()) << "ms: waited past the bound";
    }

    otherProcess.LetGo();
    EXPECT_EQ("", AskForLock(m_path).refusal) << "the lock let go is taken";
}

// A save of this process that holds the lock the whole bound: the next one is refused naming that save, not
// another process.
TEST_F(ReplacementLockTest, ASaveHeldUpBehindAnotherSaveOfThisCoreIsRefusedSayingSo)
{
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        const CReplacementLock lock(m_path);
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    const S_Outcome outcome = AskForLock(m_path);
    done.set_value();
    holder.join();

    EXPECT_EQ(m_path + " is kept locked by another save of this core for longer than a save takes; nothing is written",
              outcome.refusal);
    EXPECT_LT(outcome.waited.count(), (kBound + kSlack).count()) << "ms";
}

// A lock let go within the bound is taken: the wait is for the lock, not merely for the time to pass.
TEST_F(ReplacementLockTest, ALockLetGoWithinTheBoundIsTaken)
{
    CFileLockHeldElsewhere otherProcess(m_path);
    std::thread letGo([&] {
        std::this_thread::sleep_for(kBound / 4);
        otherProcess.LetGo();
    });
    const S_Outcome outcome = AskForLock(m_path);
    letGo.join();
    EXPECT_EQ("", outcome.refusal);
}
