// Property run of the real core: a request that the core refuses changes nothing. Two GUI connections send
// random command sequences in measurement, evaluation and calibration mode (starts and stops of
// measurements and calibrations, repeated starts, re-evaluations and opens while measuring, opens and
// re-evaluations of stored measurements, calibration starts of an unknown segment (which end the
// connection), k and q that are no finite numbers, reconnects). Before each
// request the core is let come to rest; after each refusal the files of the data folder (every byte, the
// log folder and the running measurement's own folder left out), the state and what the GUI is told of
// the measurement, the opened measurement and the calibration must be as they were, seen from the other
// connection. Bounded in requests and time per mode; a run that the time bound would end before it checked
// the least number of refusals goes on (within the bound in requests), and a mode that checked fewer fails:
// a slow machine never passes having checked nothing. TVK_FUZZ_SEED repeats a run.
#include "support/CalibrationGui.h"
#include "support/CoreView.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/SeededRandom.h"

#include <Poco/Path.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

const int kRequestsPerMode = 40;
const int kTimeBudgetPerModeMs = 60000;
// Each mode checks some fifteen to twenty-five with the default seed; the least leaves room for other seeds.
const int kLeastRefusalsPerMode = 5;
const int kRestTimeoutMs = 60000;
const int kRestProbeMs = 150;
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

using Request = std::function<pb::SuccessResponse(GuiOperator&)>;

pb::SuccessResponse StartCalibration(GuiOperator& gui, const std::string& segment)
{
    pb::CommandStartCalibration command;
    command.set_segment(segment);
    command.set_calibration("");
    return gui.Command(pb::mc_CommandStartCalibration, command);
}

// A refusal of the request itself, as opposed to an accepted request that failed later on its way (an open
// that cannot load its folder passes through the error state, which is no refusal).
bool IsRefusal(const std::string& reason)
{
    const char* const kRefusals[] = {"System cannot change state", "outside the data folder",
                                     "not a measurement folder of this data folder", "finite", "UserInfo::"};
    for (const char* refusal : kRefusals)
        if (reason.find(refusal) != std::string::npos)
            return true;
    return false;
}

struct Figures {
    int requests = 0;
    int refused = 0;
    int failedLater = 0;
    int reconnects = 0;

    void Print(const std::string& mode) const
    {
        std::cout << "fuzz (refused requests, " << mode << "): " << requests << " requests, " << refused
                  << " refused and checked, " << failedLater << " failed after acceptance, " << reconnects
                  << " reconnects" << std::endl;
    }
    void ExpectTheLeastRefusalsChecked(const std::string& mode) const
    {
        EXPECT_GE(refused, kLeastRefusalsPerMode)
            << mode << ": " << refused << " refusals checked in " << requests << " requests";
    }
};

class RefusalRun {
public:
    RefusalRun(const CoreDataFolder& folder, CoreProcess& core, bool calibrationCore, unsigned seedOffset)
        : m_folder(folder), m_core(core), m_calibrationCore(calibrationCore), m_random(seedOffset)
    {
        m_guis[0] = std::make_unique<GuiOperator>(core);
        m_guis[1] = std::make_unique<GuiOperator>(core);
    }

    bool IsConnected() const { return m_guis[0]->IsConnected() && m_guis[1]->IsConnected(); }
    GuiOperator& Gui(std::size_t index) { return *m_guis[index]; }
    std::size_t Pick(std::size_t bound) { return m_random.Pick(bound); }
    const Figures& Counts() const { return m_figures; }

    // Lets the core come to rest, sends the request from one connection and, when it is refused, compares
    // the views of the other connection before and after.
    void Send(const std::string& name, const Request& request)
    {
        const std::size_t sender = Pick(2);
        GuiOperator& watcher = *m_guis[1 - sender];
        CoreView before;
        if (!AtRest(watcher, before))
            return;
        const pb::SuccessResponse answer = request(*m_guis[sender]);
        ++m_figures.requests;
        if (answer.wasactionsuccessful())
            return;
        const std::string reason = ReasonOf(answer);
        EXPECT_FALSE(reason.empty()) << name << " was refused without a reason";
        if (!IsRefusal(reason)) {
            ++m_figures.failedLater;
            return;
        }
        ++m_figures.refused;
        before.ExpectSame(CoreView::Take(watcher, m_folder, m_calibrationCore), name + " (" + reason + ")");
    }

    // A request that the core refuses either by its state or by ending the connection (a calibration start
    // of a segment the configuration lacks, while no run goes on): nothing changes for the other connection,
    // and a GUI whose connection ended connects again.
    void SendEndingConnection(const std::string& name, int code, const google::protobuf::MessageLite& request)
    {
        const std::size_t sender = Pick(2);
        GuiOperator& watcher = *m_guis[1 - sender];
        CoreView before;
        if (!AtRest(watcher, before))
            return;
        guitest::FakeGuiClient& client = m_guis[sender]->Client();
        client.Send(code, request);
        ++m_figures.requests;
        guitest::ReceivedFrame frame;
        bool answered = false;
        try {
            answered = client.Receive(frame);
        } catch (const Poco::Net::ConnectionResetException&) {
        }
        if (answered) {
            pb::SuccessResponse answer;
            EXPECT_TRUE(frame.code == pb::mc_SuccessResponse && answer.ParseFromString(frame.payload)) << name;
            EXPECT_FALSE(answer.wasactionsuccessful()) << name;
            EXPECT_NE(std::string::npos, ReasonOf(answer).find("System cannot change state")) << ReasonOf(answer);
        }
        ++m_figures.refused;
        before.ExpectSame(CoreView::Take(watcher, m_folder, m_calibrationCore), name);
        if (!answered)
            Reconnect(sender);
    }

    // A GUI that goes away and comes again; the other connection goes on.
    void Reconnect() { Reconnect(Pick(2)); }
    void Reconnect(std::size_t index)
    {
        m_guis[index].reset();
        m_guis[index] = std::make_unique<GuiOperator>(m_core);
        ++m_figures.reconnects;
    }

private:
    // The core is at rest when two views a moment apart are the same and it is in a state that waits for
    // the operator; false (with a failure) when it does not come to rest in time.
    bool AtRest(GuiOperator& gui, CoreView& view)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestTimeoutMs);
        CoreView previous = CoreView::Take(gui, m_folder, m_calibrationCore);
        while (std::chrono::steady_clock::now() < deadline && m_core.IsRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kRestProbeMs));
            view = CoreView::Take(gui, m_folder, m_calibrationCore);
            if (view == previous && IsWaitingState(view))
                return true;
            previous = view;
        }
        ADD_FAILURE() << "the core does not come to rest; it is in " << view.state;
        return false;
    }

    bool IsWaitingState(const CoreView& view) const
    {
        if (m_calibrationCore)
            return view.calibration.rfind("Idle", 0) == 0 || view.calibration.rfind("Running", 0) == 0;
        const char* const kWaiting[] = {"HWStandby ", "HWUp ", "Measuring "};
        for (const char* waiting : kWaiting)
            if (view.state.rfind(waiting, 0) == 0)
                return true;
        return !view.openedMeasurement.empty();
    }

    const CoreDataFolder& m_folder;
    CoreProcess& m_core;
    bool m_calibrationCore;
    SeededRandom m_random;
    std::unique_ptr<GuiOperator> m_guis[2];
    Figures m_figures;
};

bool HasSanitizerReport(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// The time bound ends a run only once it checked the least number of refusals.
bool WithinBudget(int requests, const Figures& figures, std::chrono::steady_clock::time_point deadline)
{
    if (requests >= kRequestsPerMode || ::testing::Test::HasFatalFailure())
        return false;
    return std::chrono::steady_clock::now() < deadline || figures.refused < kLeastRefusalsPerMode;
}

std::vector<std::string> StoredNames(const CoreDataFolder& folder)
{
    std::vector<std::string> names;
    for (const std::string& path : folder.Measurements())
        names.push_back(Poco::Path(path).getFileName());
    return names;
}

void RunMeasurementMode(const CoreDataFolder& folder)
{
    CoreProcess core(folder, "/meas");
    RefusalRun run(folder, core, false, 51);
    ASSERT_TRUE(run.IsConnected());
    run.Gui(0).HwUp();
    run.Gui(0).MeasureFor(std::chrono::milliseconds(300));  // an older measurement to aim at
    const std::string older = StoredNames(folder).front();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeBudgetPerModeMs);
    for (int i = 0; WithinBudget(i, run.Counts(), deadline); ++i) {
        switch (run.Pick(9)) {
        case 0:
        case 1:
            run.Send("start", [](GuiOperator& gui) {
                return gui.Command(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
            });
            break;
        case 2:
            run.Send("start with a kilometrage direction of 5", [](GuiOperator& gui) {
                pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
                start.mutable_userinfo()->set_kilometrage(5);
                return gui.Command(pb::mc_CommandStartMeasurement, start);
            });
            break;
        case 3:
            run.Send("stop", [](GuiOperator& gui) {
                return gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
            });
            break;
        case 4:
            // Re-evaluations and opens go out only while measuring: accepted in HW up they would leave the
            // measurement core for a re-evaluation or an open measurement, which the evaluation run covers.
            if (run.Gui(0).State() == "Measuring")
                run.Send("re-evaluation while measuring", [&](GuiOperator& gui) { return ReEvaluate(gui, older); });
            break;
        case 5:
            if (run.Gui(0).State() == "Measuring")
                run.Send("open while measuring", [&](GuiOperator& gui) { return Open(gui, older); });
            break;
        case 6:
            run.Send("HW up", [](GuiOperator& gui) { return gui.Command(pb::mc_CommandHWUp, pb::CommandHWUp()); });
            break;
        case 7:
            run.Send("HW standby", [](GuiOperator& gui) {
                return gui.Command(pb::mc_CommandHWStandby, pb::CommandHWStandby());
            });
            break;
        default:
            run.Reconnect();
            break;
        }
    }
    run.Counts().Print("measurement mode");
    run.Counts().ExpectTheLeastRefusalsChecked("measurement mode");
    if (run.Gui(0).State() == "Measuring")
        run.Gui(0).StopMeasurement();
    EXPECT_EQ(0, run.Gui(0).QuitWhenAccepted()) << core.Output();
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
}

void RunEvaluationMode(const CoreDataFolder& folder)
{
    const std::vector<std::string> names = StoredNames(folder);
    ASSERT_FALSE(names.empty());
    CoreProcess core(folder, "/eval");
    RefusalRun run(folder, core, false, 52);
    ASSERT_TRUE(run.IsConnected());
    ASSERT_TRUE(run.Gui(0).WaitForState("HWStandby"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeBudgetPerModeMs);
    for (int i = 0; WithinBudget(i, run.Counts(), deadline); ++i) {
        const std::string& name = names[run.Pick(names.size())];
        switch (run.Pick(6)) {
        case 0:
        case 1:
            run.Send("open " + name, [&](GuiOperator& gui) { return Open(gui, name); });
            break;
        case 2:
            run.Send("open outside the data folder", [](GuiOperator& gui) { return Open(gui, "../measurement"); });
            break;
        case 3:
            run.Send("re-evaluation of " + name, [&](GuiOperator& gui) { return ReEvaluate(gui, name); });
            break;
        case 4:
            run.Send("re-evaluation outside the data folder",
                     [](GuiOperator& gui) { return ReEvaluate(gui, "../measurement"); });
            break;
        default:
            run.Reconnect();
            break;
        }
    }
    run.Counts().Print("evaluation mode");
    run.Counts().ExpectTheLeastRefusalsChecked("evaluation mode");
    EXPECT_EQ(0, run.Gui(0).QuitWhenAccepted()) << core.Output();
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
}

pb::ResponseCalibrationStatus CalibrationStatus(GuiOperator& gui)
{
    return gui.Client().Ask<pb::ResponseCalibrationStatus>(
        pb::mc_RequestCalibrationStatus, pb::RequestCalibrationStatus(), pb::mc_ResponseCalibrationStatus);
}

bool WaitForCalibration(GuiOperator& gui, const std::string& wanted, int timeoutMs = GuiOperator::kStateTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (CalibrationGui::StateOf(CalibrationStatus(gui)) != wanted) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string FirstChannel(GuiOperator& gui)
{
    const pb::ResponseCalibrationStatus status = CalibrationStatus(gui);
    for (const pb::SegmentDescription& segment : status.corestateidle().segmentdescriptions())
        if (segment.name() == "TVK" && segment.calibrationlists_size() > 0 &&
            segment.calibrationlists(0).brxchanneldescriptions_size() > 0)
            return segment.calibrationlists(0).brxchanneldescriptions(0).symbol();
    return "";
}

void RunCalibrationMode(const CoreDataFolder& folder)
{
    CoreProcess core(folder, "/calib");
    RefusalRun run(folder, core, true, 53);
    ASSERT_TRUE(run.IsConnected());
    // The core serves two GUIs at a time: the run's own connections ask what a third one would.
    ASSERT_TRUE(WaitForCalibration(run.Gui(0), "Idle"));
    const std::string channel = FirstChannel(run.Gui(0));
    ASSERT_FALSE(channel.empty());
    const double kCoefficients[] = {0.004, 0.005, kInfinity, -kInfinity, kNotANumber};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeBudgetPerModeMs);
    for (int i = 0; WithinBudget(i, run.Counts(), deadline); ++i) {
        switch (run.Pick(8)) {
        case 0:
        case 1:
            run.Send("calibration start", [](GuiOperator& gui) { return StartCalibration(gui, "TVK"); });
            break;
        case 2: {
            pb::CommandStartCalibration start;
            start.set_segment("NoSuchSegment");
            start.set_calibration("");
            run.SendEndingConnection("calibration start of an unknown segment", pb::mc_CommandStartCalibration, start);
            break;
        }
        case 3:
            run.Send("calibration stop", [](GuiOperator& gui) {
                return gui.Command(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
            });
            break;
        case 4: {
            const double k = kCoefficients[run.Pick(5)];
            const double q = run.Pick(2) == 0 ? kNotANumber : kCoefficients[2 + run.Pick(3)];
            run.Send("SetKQ", [&](GuiOperator& gui) {
                pb::SetKQCommand command;
                command.set_symbol(channel);
                command.set_k(k);
                command.set_q(q);
                return gui.Command(pb::mc_SetKQCommand, command);
            });
            break;
        }
        case 5:
            // Only references that are no finite number: a finite one changes k a window later, while the
            // next request is judged.
            run.Send("ComputeK", [&](GuiOperator& gui) {
                pb::ComputeKCommand command;
                command.set_symbol(channel);
                command.set_value(run.Pick(2) == 0 ? kInfinity : kNotANumber);
                return gui.Command(pb::mc_ComputeKCommand, command);
            });
            break;
        case 6:
            run.Send("save", [](GuiOperator& gui) { return gui.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav()); });
            break;
        default:
            run.Reconnect();
            break;
        }
    }
    run.Counts().Print("calibration mode");
    run.Counts().ExpectTheLeastRefusalsChecked("calibration mode");
    GuiOperator& closing = run.Gui(0);
    if (!WaitForCalibration(closing, "Idle", 0))
        closing.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    ASSERT_TRUE(WaitForCalibration(closing, "Idle"));
    EXPECT_EQ(0, closing.QuitWhenAccepted()) << core.Output();
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
}

}  // namespace

TEST(RefusedRequestFuzzTest, ARefusedRequestChangesNothingInAnyMode)
{
    CoreDataFolder folder;
    RunMeasurementMode(folder);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    RunEvaluationMode(folder);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    RunCalibrationMode(folder);
}
