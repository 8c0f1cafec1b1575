// The real program in calibration mode with two calibration GUIs: one starts and stops the calibration again
// and again and sets a channel's k and q while it runs, the other asks the calibration status without pause.
// Every return to the idle state reloads cfg_zav.xml, which replaces the channels' calibrations and rewrites
// the segments' entries; a status asked meanwhile describes the configuration before the reload or after it,
// whole, and the live k and q that the data thread sets are read as the pair one command set (each command
// sets q = -k), never the k of one with the q of another. Under ThreadSanitizer a racy read ends the core with a
// report.
#include "support/CalibrationGui.h"
#include "support/RealCore.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const int kCycles = 12;
// Channel commands per run: the data thread sets k and q on each while the other GUI reads them.
const int kCommandsPerRun = 40;

bool HasSanitizerReport(const std::string& output)
{
    return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// The segment list of an idle answer without its time stamp: the same configuration gives the same text.
std::string SegmentListOf(const pb::ResponseCalibrationStatus& status)
{
    pb::CalibrationCoreStateIdle idle = status.corestateidle();
    idle.clear_timestamp();
    return idle.SerializePartialAsString();
}

// Asks the calibration status until told to stop and checks every answer; the configuration never changes
// on disk, so every idle answer lists the segments as the first one did.
class StatusPoller {
public:
    explicit StatusPoller(CoreProcess& core) : m_gui(core) {}

    bool IsConnected() const { return m_gui.IsConnected(); }

    void PollUntil(const std::atomic<bool>& stop)
    {
        try {
            while (!stop.load() && CheckOne())
                ++m_answers;
        } catch (const Poco::Exception& exception) {
            ADD_FAILURE() << "the polling GUI lost the core: " << exception.displayText();
        }
    }

    // The channel whose k and q the other GUI sets, each pair with q = -k, and the pair the configuration gives
    // it, which each run starts from.
    void CheckPairsOf(const pb::BRXChannelValue& configured)
    {
        m_pairChannel = configured.symbol();
        m_configuredK = configured.k();
        m_configuredQ = configured.q();
    }

    int Answers() const { return m_answers; }
    int IdleAnswers() const { return m_idleAnswers; }
    int RunningAnswers() const { return m_runningAnswers; }

private:
    // False when the core gave no answer of the calibration mode: it ended or left the link.
    bool CheckOne()
    {
        const pb::ResponseCalibrationStatus status = m_gui.Status();
        const std::string state = CalibrationGui::StateOf(status);
        EXPECT_NE("None", state) << "after " << m_answers << " answers";
        if (state == "Idle")
            CheckIdle(status);
        else if (state == "Running")
            CheckRunning(status.corestaterunning());
        return state != "None";
    }

    void CheckIdle(const pb::ResponseCalibrationStatus& status)
    {
        ++m_idleAnswers;
        EXPECT_TRUE(status.corestateidle().IsInitialized());
        const std::string list = SegmentListOf(status);
        if (m_firstIdleList.empty()) {
            m_firstIdleList = list;
            EXPECT_GT(status.corestateidle().segmentdescriptions_size(), 0);
            return;
        }
        EXPECT_EQ(m_firstIdleList, list) << "idle answer " << m_idleAnswers << " lists other segments:\n"
                                         << status.corestateidle().DebugString();
    }

    void CheckRunning(const pb::CalibrationCoreStateRunning& running)
    {
        ++m_runningAnswers;
        EXPECT_TRUE(running.IsInitialized());
        EXPECT_EQ(running.calibrationlistdescription().brxchanneldescriptions_size(), running.channels_size());
        for (const pb::BRXChannelValue& value : running.channels()) {
            EXPECT_TRUE(std::isfinite(value.k()) && std::isfinite(value.q()))
                << value.symbol() << ": k=" << value.k() << ", q=" << value.q();
            if (value.symbol() == m_pairChannel) {
                EXPECT_TRUE(value.q() == -value.k() || (value.k() == m_configuredK && value.q() == m_configuredQ))
                    << value.symbol() << ": k=" << value.k() << " and q=" << value.q() << " are no pair one set";
            }
        }
    }

    CalibrationGui m_gui;
    std::string m_firstIdleList;
    int m_answers = 0;
    int m_idleAnswers = 0;
    int m_runningAnswers = 0;
    std::string m_pairChannel;
    double m_configuredK = 0.0;
    double m_configuredQ = 0.0;
};

// The channel's k and q as the configuration gives them: read in a run that sets none.
pb::BRXChannelValue ConfiguredValue(CalibrationGui& gui, const std::string& channel)
{
    pb::BRXChannelValue found;
    EXPECT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    EXPECT_TRUE(gui.WaitFor("Running"));
    const pb::ResponseCalibrationStatus status = gui.Status();
    for (const pb::BRXChannelValue& value : status.corestaterunning().channels())
        if (value.symbol() == channel)
            found = value;
    EXPECT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    EXPECT_TRUE(gui.WaitFor("Idle"));
    EXPECT_EQ(channel, found.symbol()) << "the running status lists no value of " << channel;
    EXPECT_NE(found.q(), -found.k()) << "the configured pair looks like one the test sets";
    return found;
}

}  // namespace

TEST(CoreCalibrationStatusTest, AStatusAskedWithoutPauseThroughStartsAndStopsIsAlwaysWhole)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    CalibrationGui operatorGui(core);
    StatusPoller poller(core);
    ASSERT_TRUE(operatorGui.IsConnected() && poller.IsConnected());
    ASSERT_TRUE(operatorGui.WaitFor("Idle"));
    const std::string channel = operatorGui.FirstChannel();
    ASSERT_FALSE(channel.empty());
    poller.CheckPairsOf(ConfiguredValue(operatorGui, channel));
    ASSERT_FALSE(::testing::Test::HasFailure());

    std::atomic<bool> stop{false};
    std::thread polling([&] { poller.PollUntil(stop); });
    for (int cycle = 0; cycle < kCycles && !::testing::Test::HasFailure(); ++cycle) {
        const pb::SuccessResponse started = operatorGui.StartWhenAccepted();
        EXPECT_TRUE(started.wasactionsuccessful()) << ReasonOf(started);
        if (!operatorGui.WaitFor("Running"))
            break;
        for (int command = 0; command < kCommandsPerRun; ++command) {
            const double k = 1.0 + cycle + command / 100.0;
            const pb::SuccessResponse set = operatorGui.SetKQ(channel, k, -k);
            EXPECT_TRUE(set.wasactionsuccessful()) << ReasonOf(set);
        }
        EXPECT_TRUE(operatorGui.StopWhenAccepted().wasactionsuccessful());
        if (!operatorGui.WaitFor("Idle"))
            break;
    }
    stop = true;
    polling.join();

    EXPECT_GT(poller.IdleAnswers(), kCycles);
    EXPECT_GT(poller.RunningAnswers(), 0);
    std::cout << "the polling GUI was answered " << poller.Answers() << " times, " << poller.IdleAnswers()
              << " idle and " << poller.RunningAnswers() << " running" << std::endl;
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
    ASSERT_TRUE(core.IsRunning()) << "the core ended:\n" << core.Output();
    EXPECT_EQ(0, operatorGui.Operator().QuitWhenAccepted()) << core.Output();
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
}
