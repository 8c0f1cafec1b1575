// One rule for naming a stored measurement, whoever names it: the evaluation core's open, the measurement
// core's re-evaluation and batch processing's /input take its folder name, a path from the data folder and
// an absolute path alike, name the measurement after its folder in every form, and refuse a name that
// names no measurement folder with the folders they looked for. Once the measurement is closed, or on a fresh core
// an open of no folder is refused, nothing is open, and the core names no folder that is not there.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/MeasuredMoment.h"
#include "support/RealCore.h"
#include "support/ReopenedMeasurements.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

const int kStateBoundMs = 60000;

struct NameForm {
    const char* legend;
    std::string text;
};

std::vector<NameForm> FormsOf(const CoreDataFolder& folder, const std::string& name)
{
    return {{"the folder name", name},
            {"a path from the data folder", "data/" + name},
            {"a path from the data folder with a separator at its end", "data/" + name + "/"},
            {"an absolute path", folder.Path("data/" + name)},
            {"an absolute path with a dot", folder.Path("data/./" + name)}};
}

// The measurement the evaluation core has open, once it is open.
std::string OpenedName(GuiOperator& gui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateBoundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const pb::ResponseOfflineState state = gui.OfflineState();
        if (state.has_openedmeasurement() && !state.has_busymessage())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return gui.Client()
        .Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(),
                                          pb::mc_ResponseMeasurementInfo)
        .filename();
}

}  // namespace

TEST(CoreMeasurementPathTest, TheOpenTakesEveryFormOfANameAndNamesTheMeasurementAfterItsFolder)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    for (const NameForm& form : FormsOf(folder, name)) {
        SCOPED_TRACE(form.legend);
        const pb::SuccessResponse opened = gui.CommandUntilAccepted(pb::mc_CommandOpenMeasurement,
                                                                    [&] {
                                                                        pb::CommandOpenMeasurement command;
                                                                        command.set_measurementpath(form.text);
                                                                        return command;
                                                                    }(),
                                                                    kStateBoundMs);
        ASSERT_TRUE(opened.wasactionsuccessful()) << form.text << ": " << Reason(opened);
        EXPECT_EQ(name, OpenedName(gui)) << form.text;
    }

    // A name of no measurement folder: refused with the folders looked for; the open measurement stays.
    const pb::SuccessResponse missing = Open(gui, "data/TVK_000000000000");
    EXPECT_FALSE(missing.wasactionsuccessful());
    EXPECT_NE(std::string::npos, Reason(missing).find("no measurement folder 'data/TVK_000000000000'")) << Reason(missing);
    EXPECT_NE(std::string::npos, Reason(missing).find(folder.Path("data/TVK_000000000000"))) << Reason(missing);
    EXPECT_EQ(std::string::npos, Reason(missing).find("cfg_zav.xml")) << Reason(missing);
    EXPECT_EQ(name, OpenedName(gui));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreMeasurementPathTest, WithNothingOpenTheInfoNamesNoFolderThatIsNotThere)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();
    const struct {
        const char* legend;
        const char* mode;
        bool opensFirst;   // the stored measurement, before the second open
        const char* then;  // what the second open asks for
        bool taken;
    } kCases[] = {
        {"a measurement closed, evaluation", "/eval", true, "", true},
        {"a measurement closed, measurement core", "/meas", true, "", true},
        // The refused name must not stay behind as the one the core would have opened.
        {"a name of no folder refused on a fresh core", "/eval", false, "data/TVK_000000000000", false},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.legend);
        CoreProcess core(folder, test.mode);
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        if (test.opensFirst) {
            gui.OpenMeasurement(name);
            ASSERT_EQ(name, OpenedName(gui));
        }
        const pb::SuccessResponse second = Open(gui, test.then);
        ASSERT_EQ(test.taken, second.wasactionsuccessful()) << Reason(second);
        const std::string named = gui.Client()
                                      .Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo,
                                                                        pb::RequestMeasurementInfo(),
                                                                        pb::mc_ResponseMeasurementInfo)
                                      .filename();
        const Poco::File namedFolder(folder.Path("data/" + named));
        EXPECT_TRUE(named.empty() || (namedFolder.exists() && namedFolder.isDirectory()))
            << "with nothing open the core names '" << named << "', which is not there";
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
}

TEST(CoreMeasurementPathTest, TheReEvaluationTakesEveryFormOfANameAndRefusesANameOfNoFolder)
{
    CoreDataFolder folder;
    const std::string measurement = MeasureAMoment(folder).measurementFolder;
    ASSERT_FALSE(measurement.empty());
    const std::string name = Poco::Path(measurement).getFileName();

    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    for (const NameForm& form : FormsOf(folder, name)) {
        SCOPED_TRACE(form.legend);
        const std::size_t toldBefore = gui.Notifications().size();
        pb::CommandReEvaluate reEvaluate;
        reEvaluate.set_reevaluatefilename(form.text);
        *reEvaluate.mutable_userinfo() = GuiOperator::ContinuousStart().userinfo();
        const pb::SuccessResponse answer = gui.CommandUntilAccepted(pb::mc_CommandReEvaluate, reEvaluate, kStateBoundMs);
        ASSERT_TRUE(answer.wasactionsuccessful()) << form.text << ": " << Reason(answer);
        ASSERT_TRUE(gui.WaitForState("HWUp", kStateBoundMs));
        EXPECT_FALSE(gui.WasTold("Error", toldBefore)) << form.text << "\n" << gui.NotificationText();
        // The rewritten header names the measurement after its folder.
        EXPECT_NE(std::string::npos, CoreDataFolder::ReadText(measurement + "/header.xml")
                                         .find("<Identification>" + name + "</Identification>"))
            << form.text;
    }
    const std::string nothing = folder.Path("data/not-a-measurement.txt");
    CoreDataFolder::WriteText(nothing, "text");
    const pb::SuccessResponse refused = ReEvaluate(gui, "not-a-measurement.txt");
    EXPECT_FALSE(refused.wasactionsuccessful());
    EXPECT_NE(std::string::npos, Reason(refused).find("looked for " + nothing)) << Reason(refused);
    EXPECT_EQ("text", CoreDataFolder::ReadText(nothing));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

// One rule for a measurement whose folder is rewritten, whoever asks: batch processing refuses a name that is
// not valid UTF-8 as the re-evaluation does (header.xml declares UTF-8), quoting it readably, and changes
// nothing; a name with the characters XML reserves is stored escaped, so that the folder opens again.
TEST(CoreMeasurementPathTest, ANameHeaderXmlCannotCarryIsRefusedAndReservedCharactersAreEscaped)
{
    CoreDataFolder folder;
    const std::string recorded = RecordMeasurement(folder);
    ASSERT_FALSE(recorded.empty());
    const std::string measurement = Poco::Path(recorded).getFileName();

    const std::string bytes = CopyOf(folder, measurement, "_\xff\xfe");
    const std::string header = CoreDataFolder::ReadText(folder.Path("data/" + bytes + "/header.xml"));
    const BatchRun refused = RunBatch(folder, {"/input:" + bytes});
    EXPECT_EQ(65, refused.exitCode) << refused.errors;
    EXPECT_NE(std::string::npos, refused.errors.find("not valid UTF-8")) << refused.errors;
    EXPECT_EQ(std::string::npos, refused.errors.find("\xff")) << "the refusal quotes bytes that are no UTF-8";
    EXPECT_EQ(header, CoreDataFolder::ReadText(folder.Path("data/" + bytes + "/header.xml")));

    const std::string reserved = CopyOf(folder, measurement, "_a&b<c>");
    const BatchRun replayed = RunBatch(folder, {"/input:" + reserved});
    EXPECT_EQ(0, replayed.exitCode) << replayed.errors;
    EXPECT_NE(std::string::npos,
              CoreDataFolder::ReadText(folder.Path("data/" + reserved + "/header.xml")).find("_a&amp;b&lt;c&gt;<"));
    ReopenedMeasurements::ExpectEachOpens(folder, {reserved});
}
