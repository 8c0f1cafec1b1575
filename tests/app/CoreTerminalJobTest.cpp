// A core started from an interactive shell's terminal: run in the background (core &) it leaves the terminal
// alone, its modes and its keys, and so is never stopped by it (a core that set the terminal's modes from the
// background was stopped at once, holding its lock, its GUI unserved); brought to the foreground (fg) it takes
// the console keys from then on, and a core stopped there (Ctrl-Z) and continued in the background (bg) ends
// without stopping on the terminal, whose modes the shell gave back. Played on a pseudo-terminal whose session
// a stand-in shell leads.
#include "app/ConsoleLoop.h"

#include "support/RealCore.h"
#include "support/TerminalJob.h"

#include <Poco/Net/NetException.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>

using namespace realcore;

namespace {

const int kStartTimeoutMs = 60000;
const int kExitTimeoutMs = 60000;
// Several rounds of the console loop (100 ms each).
const int kLoopRoundsMs = 1000;

// The measurement core as a job of the terminal's shell, started in the background.
class CoreJob {
public:
    CoreJob(const CoreDataFolder& folder, const CPseudoTerminal& terminal)
        : m_host(OwnLoopbackHost()),
          m_outputPath(folder.Path("job.out")),
          m_job(terminal, {CoreProcess::BinaryPath(), "/meas", "/appdata_path:" + folder.Root()},
                {{"TVK_GUI_ADDRESS", m_host}, {"TVK_LOCK_DIR", folder.LockFolder()}}, m_outputPath)
    {
    }
    CTerminalJob& Job() { return m_job; }
    std::string Output() const { return CoreDataFolder::ReadText(m_outputPath); }

    // Connects a GUI once the core serves it and waits until it reports the state; false when the core stopped
    // or ended first, or did not get there in time.
    bool ServesItsGuiIn(const std::string& state)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline && m_job.Stops().empty() &&
               m_job.WaitForExit(0) == CTerminalJob::kNotEnded) {
            if (m_gui == nullptr)
                Connect();
            if (m_gui != nullptr && State() == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string State()
    {
        return GuiOperator::StateOf(
            m_gui->Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus));
    }
    // The GUI's quit, then the core's exit code.
    int Quit()
    {
        m_gui->Send(pb::mc_CommandQuit, pb::CommandQuit());
        return m_job.WaitForExit(kExitTimeoutMs);
    }

private:
    void Connect()
    {
        try {
            m_gui = std::make_unique<guitest::FakeGuiClient>(Poco::Net::SocketAddress(m_host, 12345));
        } catch (const Poco::Net::NetException&) {
            // Not listening yet.
        }
    }

    std::string m_host;
    std::string m_outputPath;
    CTerminalJob m_job;
    std::unique_ptr<guitest::FakeGuiClient> m_gui;
};

// The modes a shell sets and a program reading single keys changes.
tcflag_t LineModes(const termios& settings)
{
    return settings.c_lflag & (ICANON | ECHO | ISIG);
}

// Waits until the terminal's line modes are or are no longer the ones given.
bool WaitForLineModes(const CPseudoTerminal& terminal, tcflag_t modes, bool equal)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while ((LineModes(terminal.SlaveSettings()) == modes) != equal && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return (LineModes(terminal.SlaveSettings()) == modes) == equal;
}

void Type(const CPseudoTerminal& terminal, const std::string& keys)
{
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), ::write(terminal.MasterFd(), keys.data(), keys.size()));
}

}  // namespace

TEST(CoreTerminalJobTest, ACoreStartedInItsTerminalsBackgroundServesItsGuiAndLeavesTheTerminalAlone)
{
    CoreDataFolder folder;
    CPseudoTerminal terminal;
    CoreJob core(folder, terminal);
    const tcflag_t shellModes = LineModes(terminal.SlaveSettings());
    ASSERT_TRUE(core.ServesItsGuiIn("HWStandby"))
        << "stopped by the signals " << ::testing::PrintToString(core.Job().Stops()) << "\n"
        << core.Output();

    // A line typed while the core runs in the background stays the shell's: the core takes no key there.
    Type(terminal, "q\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoopRoundsMs));
    EXPECT_EQ(2u, terminal.SlaveQueued());
    EXPECT_EQ("HWStandby", core.State());
    EXPECT_EQ(shellModes, LineModes(terminal.SlaveSettings()));
    EXPECT_NE(std::string::npos, core.Output().find(CConsoleLoop::kBackgroundText)) << core.Output();
    EXPECT_EQ(std::string::npos, core.Output().find("Keyboard navigate")) << core.Output();

    EXPECT_EQ(0, core.Quit()) << core.Output();
    EXPECT_TRUE(core.Job().Stops().empty()) << ::testing::PrintToString(core.Job().Stops());
    EXPECT_EQ(shellModes, LineModes(terminal.SlaveSettings()));
}

TEST(CoreTerminalJobTest, ACoreBroughtToTheForegroundTakesKeysAndOnceStoppedAndContinuedInTheBackgroundEndsUnstopped)
{
    CoreDataFolder folder;
    CPseudoTerminal terminal;
    CoreJob core(folder, terminal);
    const tcflag_t shellModes = LineModes(terminal.SlaveSettings());
    ASSERT_TRUE(core.ServesItsGuiIn("HWStandby"))
        << "stopped by the signals " << ::testing::PrintToString(core.Job().Stops()) << "\n"
        << core.Output();

    // fg: the core takes the terminal for single keys, lists them, and acts on them.
    core.Job().ToForeground();
    ASSERT_TRUE(WaitForLineModes(terminal, shellModes, false)) << "the core took no keys in the foreground";
    EXPECT_EQ(0u, LineModes(terminal.SlaveSettings()) & (ICANON | ECHO));
    Type(terminal, "u");
    EXPECT_TRUE(core.ServesItsGuiIn("HWUp")) << core.Output();
    EXPECT_NE(std::string::npos, core.Output().find("Keyboard navigate :\n\t'u' key to HW-UP\n")) << core.Output();

    // Ctrl-Z stops it, the shell takes the terminal back with its own modes, and bg continues it.
    Type(terminal, "\x1a");
    ASSERT_TRUE(core.Job().WaitForStops(1, kStartTimeoutMs)) << core.Output();
    EXPECT_EQ(std::vector<int>{SIGTSTP}, core.Job().Stops());
    core.Job().ContinueInBackground();
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoopRoundsMs));
    EXPECT_EQ("HWUp", core.State());

    // Its end gives the terminal nothing: the shell's modes are not the core's to change, and a change from the
    // background would stop it.
    EXPECT_EQ(0, core.Quit()) << core.Output();
    EXPECT_EQ(std::vector<int>{SIGTSTP}, core.Job().Stops());
    EXPECT_EQ(shellModes, LineModes(terminal.SlaveSettings()));
}
