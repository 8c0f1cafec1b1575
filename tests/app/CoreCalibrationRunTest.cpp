// The real program in calibration mode with two calibration GUIs: a start that comes while a calibration
// runs is refused and leaves the running calibration as it is, each connection is answered from the running
// calibration whoever started it, and a k or q that is not a finite number never reaches a channel or
// cfg_zav.xml.
#include "support/CalibrationGui.h"
#include "support/RealCore.h"

#include "core/XmlCfg.h"

#include <pugixml.hpp>

#include <cmath>
#include <limits>

using namespace realcore;

namespace {

// An even count, so the two GUIs take the starter's role equally often: 50 sequences each.
const int kStartStartStopSequences = 100;
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Looks for the marks of two sanitizers: AddressSanitizer names itself in its reports, and
// UndefinedBehaviorSanitizer writes "runtime error:". A core built without them prints neither, so
// the check then passes.
bool HasSanitizerReport(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// A running answer with every required field, naming the segment; the connection stays open.
void ExpectFullRunningAnswer(CalibrationGui& gui, const std::string& who)
{
    // One status is fetched and all checks read it, so the descriptions and the channel values
    // compared at the end come from the same answer.
    const pb::ResponseCalibrationStatus status = gui.Status();
    // A failed ASSERT returns from this helper only, and the calling test goes on. The caller has
    // to look for the failure itself where that matters.
    ASSERT_TRUE(status.has_corestaterunning()) << who << " got " << CalibrationGui::StateOf(status);
    const pb::CalibrationCoreStateRunning& running = status.corestaterunning();
    // IsInitialized is protobuf's own test that all required fields are set, nested messages
    // included.
    EXPECT_TRUE(running.IsInitialized()) << who;
    EXPECT_EQ("TVK", running.segmentname()) << who;
    EXPECT_EQ("Default", running.calibrationlistdescription().name()) << who;
    EXPECT_GT(running.calibrationlistdescription().brxchanneldescriptions_size(), 0) << who;
    EXPECT_EQ(running.calibrationlistdescription().brxchanneldescriptions_size(), running.channels_size()) << who;
}

// Every k and q of the used calibration in cfg_zav.xml, read as the core's loader reads a number.
void ExpectStoredCoefficientsLoad(const CoreDataFolder& folder)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(folder.ConfigPath().c_str()));
    int values = 0;
    // The expression takes k and q under every Calibration element, at any depth of the document.
    for (const pugi::xpath_node& node : document.select_nodes("//Calibration/Channel/k | //Calibration/Channel/q")) {
        double value = 0.0;
        const std::string text = node.node().text().get();
        // A text that parses must also be finite. The value starts at 0.0 for each node, so a
        // number read from an earlier node is not carried over.
        EXPECT_TRUE(XmlCfg::TryParseDouble(text, value) && std::isfinite(value)) << node.node().name() << "=" << text;
        ++values;
    }
    // Without this, a file in which the expression matches nothing would pass with no coefficient
    // checked.
    EXPECT_GT(values, 0);
}

}  // namespace

TEST(CoreCalibrationRunTest, RepeatedStartsWhileRunningAreRefusedAndBothConnectionsAreServed)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    CalibrationGui first(core);
    CalibrationGui second(core);
    ASSERT_TRUE(first.IsConnected() && second.IsConnected());
    ASSERT_TRUE(first.WaitFor("Idle"));

    // EXPECT failures and those inside ExpectFullRunningAnswer do not leave the loop, so the
    // condition ends it after the first sequence that failed.
    for (int sequence = 0; sequence < kStartStartStopSequences && !::testing::Test::HasFailure(); ++sequence) {
        // The roles swap each turn: in sequence 0 the first GUI starts and the second is refused,
        // in sequence 1 the other way round.
        CalibrationGui& starter = sequence % 2 == 0 ? first : second;
        CalibrationGui& other = sequence % 2 == 0 ? second : first;
        const pb::SuccessResponse started = starter.StartWhenAccepted();
        ASSERT_TRUE(started.wasactionsuccessful()) << ReasonOf(started);
        ASSERT_TRUE(starter.WaitFor("Running"));
        // The other connection starts too: refused, and the run goes on with the calibration it has.
        const pb::SuccessResponse again = other.Start();
        EXPECT_FALSE(again.wasactionsuccessful());
        EXPECT_NE(std::string::npos, ReasonOf(again).find("System cannot change state")) << ReasonOf(again);
        ExpectFullRunningAnswer(first, "the first GUI");
        ExpectFullRunningAnswer(second, "the second GUI");
        // The stop comes from the GUI whose start was refused, and the starter must see Idle: the
        // run belongs to the core, not to the connection that started it.
        ASSERT_TRUE(other.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(starter.WaitFor("Idle"));
    }
    EXPECT_EQ(0, first.Operator().QuitWhenAccepted()) << core.Output();
    // Searched after the quit, so that reports printed while the core shuts down count too.
    EXPECT_FALSE(HasSanitizerReport(core.Output())) << core.Output();
}

TEST(CoreCalibrationRunTest, AGuiThatConnectsDuringTheRunGetsTheFullRunningAnswer)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    {
        // The block destroys this GUI while the calibration runs, with no stop commanded by the
        // test, so the run has to outlive the connection that started it.
        CalibrationGui starter(core);
        ASSERT_TRUE(starter.IsConnected());
        ASSERT_TRUE(starter.WaitFor("Idle"));
        ASSERT_TRUE(starter.Start().wasactionsuccessful());
        ASSERT_TRUE(starter.WaitFor("Running"));
    }
    CalibrationGui reconnected(core);
    ASSERT_TRUE(reconnected.IsConnected());
    ExpectFullRunningAnswer(reconnected, "the reconnected GUI");
    ExpectFullRunningAnswer(reconnected, "the reconnected GUI, asking again");
    ASSERT_TRUE(reconnected.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(reconnected.WaitFor("Idle"));
    EXPECT_EQ(0, reconnected.Operator().QuitWhenAccepted()) << core.Output();
}

TEST(CoreCalibrationRunTest, ACoefficientThatIsNoFiniteNumberIsRefusedAndNeverStored)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    const std::string channel = gui.FirstChannel();
    ASSERT_FALSE(channel.empty());
    ASSERT_TRUE(gui.Start().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));

    struct Case {
        const char* legend;
        double k;
        double q;
    };
    // Each case holds one infinite value beside a finite or absent one, so the refusal can only be
    // due to the infinite one. In the last case a NaN k alone would be accepted, as the SetKQ
    // after the loop shows, so q = -infinity must cause the refusal.
    const Case kRefused[] = {{"infinite k", kInfinity, 0.0},
                             {"minus infinite k", -kInfinity, 0.0},
                             {"infinite q", 0.004, kInfinity},
                             {"NaN k (not given) with an infinite q", kNotANumber, -kInfinity}};
    for (const Case& refused : kRefused) {
        const pb::SuccessResponse answer = gui.SetKQ(channel, refused.k, refused.q);
        EXPECT_FALSE(answer.wasactionsuccessful()) << refused.legend;
        EXPECT_NE(std::string::npos, ReasonOf(answer).find("finite")) << refused.legend << ": " << ReasonOf(answer);
    }
    const pb::SuccessResponse infiniteReference = gui.ComputeK(channel, kInfinity);
    EXPECT_FALSE(infiniteReference.wasactionsuccessful());
    EXPECT_NE(std::string::npos, ReasonOf(infiniteReference).find("finite")) << ReasonOf(infiniteReference);
    // NaN still means "not given": k and q stay as they are.
    EXPECT_TRUE(gui.SetKQ(channel, kNotANumber, kNotANumber).wasactionsuccessful());

    // Saved while the run still holds its channels: an infinite value that a refused command had
    // left in one would reach the file and fail the next check.
    const pb::SuccessResponse saved = gui.Save();
    EXPECT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
    ExpectStoredCoefficientsLoad(folder);
    // Asked before the stop, because the channel values are read from the running part of the
    // status.
    const pb::ResponseCalibrationStatus status = gui.Status();
    for (const pb::BRXChannelValue& value : status.corestaterunning().channels())
        EXPECT_TRUE(std::isfinite(value.k()) && std::isfinite(value.q())) << value.symbol();

    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
}
