// What the run script does, beside a measurement core that already runs on this machine: scripts/play_core.sh
// starts its own core and lets scripts/gui_operator.py play the GUI against that core and no other. With an
// address and a lock folder of its own it measures into its own folder; when its core cannot start (the
// lock is held, the GUI address is taken) it ends nonzero with the core's reason, and the other core goes on
// measuring, never driven. The operator gives up within seconds when no core listens.
#include "support/RealCore.h"

#include <chrono>
#include <cstdlib>

using namespace realcore;

namespace {

constexpr int kPlayTimeoutMs = 180000;
constexpr int kGiveUpTimeoutMs = 30000;
constexpr int kUsageExitCode = 64;

std::string RepoDir()
{
    const char* source = std::getenv("TVK_SOURCE_DIR");
    return source != nullptr ? source : TVK_REPO_DIR;
}

// A script run as a child process with its output in a file of the data folder; CoreLauncher gives it a
// loopback GUI address of its own in TVK_GUI_ADDRESS unless the environment names one.
class ScriptRun {
public:
    ScriptRun(const CoreDataFolder& folder, const std::string& interpreter, const std::vector<std::string>& arguments,
              const std::map<std::string, std::string>& environment)
        : m_outputPath(folder.Path("script-" + std::to_string(++s_count) + ".out")),
          m_launcher(interpreter, arguments.front(), {arguments.begin() + 1, arguments.end()}, environment,
                     m_outputPath)
    {
    }
    int WaitForExit(int timeoutMs) { return m_launcher.WaitForExit(timeoutMs); }
    std::string Output() const { return CoreDataFolder::ReadText(m_outputPath); }

private:
    static inline int s_count = 0;
    std::string m_outputPath;
    CoreLauncher m_launcher;
};

// play_core.sh with the built core on the folder, measuring for a second.
std::unique_ptr<ScriptRun> Play(const CoreDataFolder& folder, const std::map<std::string, std::string>& environment)
{
    return std::make_unique<ScriptRun>(
        folder, "/bin/bash",
        std::vector<std::string>{RepoDir() + "/scripts/play_core.sh", CoreProcess::BinaryPath(), folder.Root(),
                                 folder.Path("played-core.log"), "1"},
        environment);
}

// The other core: measuring on its own folder, address and lock folder.
class OtherCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gui = std::make_unique<GuiOperator>(m_core);
        ASSERT_TRUE(m_gui->IsConnected());
        ASSERT_NO_FATAL_FAILURE(m_gui->HwUp());
        ASSERT_NO_FATAL_FAILURE(m_gui->StartMeasurement());
    }
    // The other core still measures its one measurement: nobody drove it.
    void ExpectUntouched()
    {
        EXPECT_TRUE(m_core.IsRunning());
        EXPECT_EQ("Measuring", m_gui->State()) << m_gui->NotificationText();
        EXPECT_EQ(1u, m_folder.Measurements().size());
    }

    CoreDataFolder m_folder;
    CoreProcess m_core{m_folder};
    std::unique_ptr<GuiOperator> m_gui;
    CoreDataFolder m_ownFolder;
};

}  // namespace

TEST_F(OtherCore, WithItsOwnAddressAndLockFolderThePlayedCoreMeasuresIntoItsOwnFolder)
{
    auto play = Play(m_ownFolder, {{"TVK_LOCK_DIR", m_ownFolder.LockFolder()}});
    EXPECT_EQ(0, play->WaitForExit(kPlayTimeoutMs)) << play->Output();
    EXPECT_EQ(1u, m_ownFolder.Measurements().size()) << play->Output();
    ExpectUntouched();
}

TEST_F(OtherCore, APlayedCoreThatCannotStartEndsThePlayWithItsReason)
{
    struct Case {
        const char* legend;
        bool sharedLock;
        bool sharedAddress;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {"the other core holds the lock", true, false, kUsageExitCode, "already running, no multiple instances allowed"},
        {"the other core listens on the address", false, true, 65, "Address already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::map<std::string, std::string> environment{
            {"TVK_LOCK_DIR", c.sharedLock ? m_folder.LockFolder() : m_ownFolder.LockFolder()}};
        if (c.sharedAddress)
            environment["TVK_GUI_ADDRESS"] = m_core.GuiAddress().host().toString();
        auto play = Play(m_ownFolder, environment);
        const int exitCode = play->WaitForExit(kPlayTimeoutMs);
        const std::string output = play->Output();
        EXPECT_EQ(c.exitCode, exitCode) << output;
        EXPECT_NE(std::string::npos, output.find("play: the core ended with exit code")) << output;
        EXPECT_NE(std::string::npos, output.find(c.reason)) << output;
        EXPECT_TRUE(m_ownFolder.Measurements().empty());
        ExpectUntouched();
    }
}

TEST(GuiOperatorScriptTest, GivesUpWithinSecondsWhenNoCoreListens)
{
    CoreDataFolder folder;
    const auto started = std::chrono::steady_clock::now();
    // Nothing listens on the loopback address the launcher gives the operator in TVK_GUI_ADDRESS.
    ScriptRun operatorRun(folder, "/usr/bin/python3",
                          {RepoDir() + "/scripts/gui_operator.py", "--connect-timeout", "2"}, {});
    const int exitCode = operatorRun.WaitForExit(kGiveUpTimeoutMs);
    EXPECT_NE(CoreLauncher::kNotEnded, exitCode) << "the operator still waits";
    EXPECT_NE(0, exitCode);
    EXPECT_NE(std::string::npos, operatorRun.Output().find("no core listens on")) << operatorRun.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kGiveUpTimeoutMs));
}
