// What the run script does, beside a measurement core that already runs on this machine: scripts/play_core.sh
// starts its own core and lets scripts/gui_operator.py play the GUI against that core and no other. With an
// address and a lock folder of its own it measures into its own folder; when its core cannot start (the
// lock is held, the GUI address is taken) it ends nonzero with the core's reason, and the other core goes on
// measuring, never driven. The operator gives up within seconds when no core listens. run.sh itself ends
// nonzero, saying why, when the measurement's stop failed (a full disk) and the measurement holds no step,
// although its core quit with 0, and the operator never shows a run measuring again once its stop is accepted.
// The operator names what a status says also where it names no state, and ends with 1 on a refused mark or a stop
// that reported an error.
#include "support/FramedSocket.h"
#include "support/LoopbackPort.h"
#include "support/RealCore.h"
#include "support/SourceFolder.h"

#include "messages/MessageFrame.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace realcore;

namespace {

constexpr int kPlayTimeoutMs = 180000;
constexpr int kGiveUpTimeoutMs = 30000;
constexpr int kUsageExitCode = 64;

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
        std::vector<std::string>{SourceFolder() + "/scripts/play_core.sh", CoreProcess::BinaryPath(), folder.Root(),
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

namespace {

// run.sh in a copy of the repository's layout whose building is stubbed out: its set-up and cmake do
// nothing, and build/release holds the core and the summary program of this build. The play, the operator,
// the summary and the run's own checks are the real ones.
class RunTree {
public:
    explicit RunTree(const CoreDataFolder& folder) : m_root(folder.Path("repository"))
    {
        for (const char* folderName : {"scripts", "src", "data", "build/release/src/app", "stubs"})
            Poco::File(m_root + "/" + folderName).createDirectories();
        for (const char* script : {"run.sh", "jobs.sh", "play_core.sh", "gui_operator.py"})
            Link(SourceFolder() + "/scripts/" + script, std::string("scripts/") + script);
        Link(SourceFolder() + "/src/messages", "src/messages");
        // A copy, not a link: the run's cp -r copies a link as a link, and its core would then measure into
        // the repository's own data folder.
        Poco::File(CoreDataFolder::ShippedFolder()).copyTo(m_root + "/data/default");
        Link(CoreProcess::BinaryPath(), "build/release/src/app/TVK-Core");
        Link(TVK_SUMMARY_BINARY, "build/release/src/app/tvk-measurement-summary");
        for (const char* stub : {"scripts/setup.sh", "stubs/cmake"}) {
            CoreDataFolder::WriteText(m_root + "/" + stub, "#!/bin/sh\nexit 0\n");
            Poco::File(m_root + "/" + stub).setExecutable(true);
        }
    }
    std::string Script() const { return m_root + "/scripts/run.sh"; }
    // PATH with the stubbed cmake first.
    std::string SearchPath() const
    {
        const char* path = std::getenv("PATH");
        return m_root + "/stubs:" + (path != nullptr ? path : "/usr/bin:/bin");
    }

private:
    void Link(const std::string& target, const std::string& name)
    {
        EXPECT_EQ(0, ::symlink(target.c_str(), (m_root + "/" + name).c_str())) << name;
    }

    std::string m_root;
};

// The entries of a folder, by name.
std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
        names.push_back(it.name());
    return names;
}

// Waits until the run's output holds the text; false when the run ended or the time passed first.
bool WaitForOutput(ScriptRun& run, const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (run.Output().find(text) == std::string::npos) {
        if (run.WaitForExit(0) != CoreLauncher::kNotEnded || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The process of the core the play started, as it names it; 0 when it named none.
pid_t PlayedCore(const std::string& output)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("play: core .* \\(process ([0-9]+)\\)")))
        return 0;
    return static_cast<pid_t>(std::stol(match[1]));
}

// A data file's head alone fits under this size: no record can follow it.
constexpr rlim_t kDataFileHeadBytes = 8192;

}  // namespace

// The disk fills while the run measures (a file-size limit on its core): the stop cannot write the steps, which
// the core tells the operator alone, quitting with 0 all the same. The run ends nonzero and says why; a run on
// a disk with room ends with 0 and says neither. The operator sees the run stopping, then HW up: a stop that
// failed never shows the run measuring again.
TEST(RunScriptTest, TheRunEndsNonzeroWhenItsStopReportedAnErrorAndNoStepWasKept)
{
    const char* const stopFailed = "operator: core says: Error during stop of measurement!";
    const char* const errorSaid = "run: the core reported an error during the measurement";
    const char* const noStepSaid = "run: the measurement holds no step";
    const struct {
        const char* legend;
        bool diskFills;
        int exitCode;
    } runs[] = {{"a disk with room", false, 0}, {"a disk that fills while the run measures", true, 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.legend);
        CoreDataFolder folder;
        const RunTree tree(folder);
        const std::string temporary = folder.Path("run-tmp");
        Poco::File(temporary).createDirectories();
        // Unbuffered, the operator's lines show when the run measures.
        ScriptRun script(folder, "/bin/bash", {tree.Script()},
                         {{"PATH", tree.SearchPath()}, {"SECONDS_TO_MEASURE", "3"}, {"PYTHONUNBUFFERED", "1"},
                          {"TMPDIR", temporary}});
        if (run.diskFills) {
            ASSERT_TRUE(WaitForOutput(script, "operator: state Measuring", kPlayTimeoutMs)) << script.Output();
            const pid_t core = PlayedCore(script.Output());
            ASSERT_NE(0, core) << script.Output();
            // The measurement's files have their heads: every record the stop writes fails.
            const struct rlimit limit = {kDataFileHeadBytes, RLIM_INFINITY};
            ASSERT_EQ(0, ::prlimit(core, RLIMIT_FSIZE, &limit, nullptr)) << script.Output();
        }
        EXPECT_EQ(run.exitCode, script.WaitForExit(kPlayTimeoutMs)) << script.Output();
        const std::string output = script.Output();
        EXPECT_EQ(run.diskFills, output.find(stopFailed) != std::string::npos) << output;
        EXPECT_EQ(run.diskFills, output.find(errorSaid) != std::string::npos) << output;
        EXPECT_EQ(run.diskFills, output.find(noStepSaid) != std::string::npos) << output;
        EXPECT_NE(std::string::npos, output.find("run: what the measurement holds")) << output;
        // Once the stop is accepted the run is never shown measuring again, and every state line names what
        // the status says.
        const std::size_t stopped = output.find("operator: CommandStopMeasurement accepted");
        ASSERT_NE(std::string::npos, stopped) << output;
        EXPECT_EQ(std::string::npos, output.find("operator: state Measuring", stopped)) << output;
        EXPECT_EQ(std::string::npos, output.find("state Unknown")) << output;
        // The operator compiled the core's schemas into a temporary folder, which it removed.
        EXPECT_EQ(std::vector<std::string>{}, EntriesOf(temporary)) << output;
    }
}

// A core that cannot read its configuration stays in its fatal error, whose status names no state: the
// operator says so in those words, gives up waiting, and quits the core, which ends with its failure status.
TEST(GuiOperatorScriptTest, SaysThatTheStatusNamesNoStateAndQuitsACoreInItsFatalError)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("Step=\"0.25\">ln<", "Step=\"abc\">ln<");
    CoreProcess core(folder, "/meas");
    ScriptRun operatorRun(folder, "/usr/bin/python3",
                          {SourceFolder() + "/scripts/gui_operator.py", "--timeout", "3", "--core-pid",
                           std::to_string(core.Pid()), "--address", core.GuiAddress().host().toString()},
                          {});
    EXPECT_NE(0, operatorRun.WaitForExit(kGiveUpTimeoutMs));
    const std::string output = operatorRun.Output();
    EXPECT_NE(std::string::npos,
              output.find("operator: state not named: the core's status names none (it is changing state, or in "
                          "an error)\n"))
        << output;
    EXPECT_EQ(std::string::npos, output.find("Unknown")) << output;
    EXPECT_EQ(65, core.WaitForExit(kGiveUpTimeoutMs)) << core.Output();
}

namespace {

// The operator script driving the core's measurement with the arguments given besides.
std::unique_ptr<ScriptRun> Operate(const CoreDataFolder& folder, CoreProcess& core, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SourceFolder() + "/scripts/gui_operator.py");
    for (const std::string& more : {std::string("--core-pid"), std::to_string(core.Pid()), std::string("--address"),
                                    core.GuiAddress().host().toString()})
        arguments.push_back(more);
    // Unbuffered, its lines show when the run measures.
    return std::make_unique<ScriptRun>(folder, "/usr/bin/python3", arguments,
                                       std::map<std::string, std::string>{{"PYTHONUNBUFFERED", "1"}});
}

}  // namespace

// A mark the core refuses and a stop whose files failed are failures of the play: the script names them at its
// end and ends with 1 (it once ended with 0 after both), and still quits the core.
TEST(GuiOperatorScriptTest, EndsWithOneOnARefusedMarkAndOnAStopThatReportedAnError)
{
    {
        SCOPED_TRACE("a Note longer than the core stores");
        CoreDataFolder folder;
        CoreProcess core(folder, "/meas");
        auto run = Operate(folder, core, {"--seconds", "1", "--note", std::string(9000, 'n')});
        EXPECT_EQ(1, run->WaitForExit(kPlayTimeoutMs)) << run->Output();
        EXPECT_NE(std::string::npos, run->Output().find("operator: failed: CommandInsertTrackEvents (Notes: 1) refused "
                                                        "Cannot insert Event[0]"))
            << run->Output();
        EXPECT_EQ(0, core.WaitForExit(kGiveUpTimeoutMs)) << core.Output();
    }
    {
        SCOPED_TRACE("a disk that fills while the run measures");
        CoreDataFolder folder;
        // A limit far above what the run writes, lowered once it measures: every record of the stop fails.
        CoreProcess core(folder, "/meas", {}, {}, 1LL << 30);
        auto run = Operate(folder, core, {"--seconds", "3"});
        ASSERT_TRUE(WaitForOutput(*run, "operator: state Measuring", kPlayTimeoutMs)) << run->Output();
        ASSERT_TRUE(core.ChangeFileSizeLimit(static_cast<long long>(kDataFileHeadBytes)));
        EXPECT_EQ(1, run->WaitForExit(kPlayTimeoutMs)) << run->Output();
        EXPECT_NE(std::string::npos,
                  run->Output().find("operator: failed: the core reported an error: Error during stop of measurement!"))
            << run->Output();
        EXPECT_EQ(0, core.WaitForExit(kGiveUpTimeoutMs)) << core.Output();
    }
}

TEST(GuiOperatorScriptTest, GivesUpWithinSecondsWhenNoCoreListens)
{
    CoreDataFolder folder;
    const auto started = std::chrono::steady_clock::now();
    // Nothing listens on the loopback address the launcher gives the operator in TVK_GUI_ADDRESS.
    ScriptRun operatorRun(folder, "/usr/bin/python3",
                          {SourceFolder() + "/scripts/gui_operator.py", "--connect-timeout", "2"}, {});
    const int exitCode = operatorRun.WaitForExit(kGiveUpTimeoutMs);
    EXPECT_NE(CoreLauncher::kNotEnded, exitCode) << "the operator still waits";
    EXPECT_NE(0, exitCode);
    EXPECT_NE(std::string::npos, operatorRun.Output().find("no core listens on")) << operatorRun.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kGiveUpTimeoutMs));
}

namespace {

// A core that answers the operator's status only after a hold, as an open of a large measurement may (one of
// 100,002 events took 10.9 s), then takes its quit.
class SlowlyAnsweringCore {
public:
    explicit SlowlyAnsweringCore(int holdMs)
        : m_listening(Poco::Net::SocketAddress(LoopbackHost(), 0)), m_server([this, holdMs] { Serve(holdMs); })
    {
    }
    ~SlowlyAnsweringCore() { m_server.join(); }
    uint16_t Port() const { return m_listening.address().port(); }

private:
    void Serve(int holdMs)
    {
        try {
            // An operator that never connects leaves the test to tell it.
            if (!m_listening.poll(Poco::Timespan(kPlayTimeoutMs / 1000, 0), Poco::Net::Socket::SELECT_READ))
                return;
            Poco::Net::StreamSocket peer = m_listening.acceptConnection();
            peer.setReceiveTimeout(Poco::Timespan(kPlayTimeoutMs / 1000, 0));
            CMessageFrameReader reader;
            uint16_t code = 0;
            std::string payload;
            if (!framedsocket::ReceiveFrame(peer, reader, code, payload) || code != pb::mc_RequestStatus)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            pb::ResponseStatus status;
            status.mutable_corestatehwstandby()->set_timestamp(0);
            status.set_islocalcontrolenabled(false);
            framedsocket::SendAll(peer, CMessageFrame::Encode(pb::mc_ResponseStatus, status));
            if (!framedsocket::ReceiveFrame(peer, reader, code, payload) || code != pb::mc_CommandQuit)
                return;
            pb::SuccessResponse quitTaken;
            quitTaken.set_wasactionsuccessful(true);
            framedsocket::SendAll(peer, CMessageFrame::Encode(pb::mc_SuccessResponse, quitTaken));
        } catch (const Poco::Exception&) {
            // The operator left: the test tells what it said.
        }
    }

    Poco::Net::ServerSocket m_listening;
    std::thread m_server;
};

}  // namespace

// An answer may keep the operator waiting for many seconds (an open of a large measurement): it waits as long as
// --timeout says, 60 s unless told, and tells the answer.
TEST(GuiOperatorScriptTest, WaitsForAnAnswerAsLongAsItsTimeoutSays)
{
    CoreDataFolder folder;
    std::string output;
    int exitCode = 0;
    {
        // Longer than ten seconds.
        SlowlyAnsweringCore core(12000);
        // An --open that names nothing: the operator refuses it itself (exit 2) once the core's status is read.
        ScriptRun operatorRun(folder, "/usr/bin/python3",
                              {SourceFolder() + "/scripts/gui_operator.py", "--open", "", "--address", LoopbackHost(),
                               "--port", std::to_string(core.Port())},
                              {});
        exitCode = operatorRun.WaitForExit(kPlayTimeoutMs);
        output = operatorRun.Output();
        // The server ends once the operator has left.
    }
    EXPECT_EQ(2, exitCode) << output;
    EXPECT_NE(std::string::npos, output.find("operator: state HWStandby")) << output;
    EXPECT_NE(std::string::npos, output.find("operator: CommandQuit accepted")) << output;
}

