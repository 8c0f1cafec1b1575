// The real measurement core refuses a re-evaluation and an open of an older measurement while it measures,
// and the refusal changes nothing: the running measurement keeps its own folder (its notes, its name, the
// last measurement's path after the stop), and the older measurement keeps every byte.
#include "support/CoreView.h"
#include "support/RealCore.h"

#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

pb::SuccessResponse ReEvaluate(GuiOperator& gui, const std::string& folder)
{
    pb::CommandReEvaluate command;
    command.set_reevaluatefilename(folder);
    command.mutable_userinfo()->CopyFrom(GuiOperator::ContinuousStart().userinfo());
    return gui.Command(pb::mc_CommandReEvaluate, command);
}

pb::SuccessResponse Open(GuiOperator& gui, const std::string& folder)
{
    pb::CommandOpenMeasurement command;
    command.set_measurementpath(folder);
    return gui.Command(pb::mc_CommandOpenMeasurement, command);
}

pb::SuccessResponse SetNotes(GuiOperator& gui, const std::string& text)
{
    pb::CustomCommand command;
    command.set_commandid("SetMeasurementNotes");
    pb::KeyValue* note = command.add_parameters();
    note->set_key("Notes");
    note->set_value(text);
    return gui.Command(pb::mc_CustomCommand, command);
}

}  // namespace

TEST(CoreRefusedRequestTest, ReEvaluatingOrOpeningWhileMeasuringLeavesBothMeasurementsTheirOwnFolders)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::milliseconds(500));
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string older = Poco::Path(folder.Measurements()[0]).getFileName();

    gui.StartMeasurement();
    const CoreView before = CoreView::Take(gui, folder, false);
    const std::string running = before.measurementName;
    ASSERT_FALSE(running.empty());
    ASSERT_NE(older, running);

    const struct {
        const char* request;
        pb::SuccessResponse (*send)(GuiOperator&, const std::string&);
    } kRefused[] = {{"re-evaluation", ReEvaluate}, {"open", Open}};
    for (const auto& refused : kRefused) {
        const pb::SuccessResponse answer = refused.send(gui, older);
        EXPECT_FALSE(answer.wasactionsuccessful()) << refused.request;
        EXPECT_NE(std::string::npos, ReasonOf(answer).find("System cannot change state")) << ReasonOf(answer);
        before.ExpectSame(CoreView::Take(gui, folder, false), refused.request);
    }

    const std::string notes = "notes of the running measurement";
    const pb::SuccessResponse noted = SetNotes(gui, notes);
    EXPECT_TRUE(noted.wasactionsuccessful()) << ReasonOf(noted);
    EXPECT_EQ(notes, CoreDataFolder::ReadText(folder.Path("data/" + running + "/Notes.txt")));
    gui.StopMeasurement();

    const CoreView after = CoreView::Take(gui, folder, false);
    EXPECT_EQ(running, Poco::Path(Poco::Path::forDirectory(after.lastMeasurementPath)).directory(
                           Poco::Path::forDirectory(after.lastMeasurementPath).depth() - 1))
        << after.lastMeasurementPath;
    for (const auto& file : before.files)
        if (file.first.rfind("data/" + older, 0) == 0) {
            const auto found = after.files.find(file.first);
            EXPECT_TRUE(found != after.files.end() && found->second == file.second) << file.first << " changed";
        }
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreRefusedRequestTest, AnOpenOutsideTheDataFolderLeavesTheOpenedMeasurementOpen)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.MeasureFor(std::chrono::milliseconds(300));
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    const std::string stored = Poco::Path(folder.Measurements()[0]).getFileName();

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(stored);
    const CoreView before = CoreView::Take(gui, folder, false);
    ASSERT_FALSE(before.openedMeasurement.empty());

    const pb::SuccessResponse answer = Open(gui, "../measurement");
    EXPECT_FALSE(answer.wasactionsuccessful());
    EXPECT_NE(std::string::npos, ReasonOf(answer).find("outside the data folder")) << ReasonOf(answer);
    before.ExpectSame(CoreView::Take(gui, folder, false), "open outside the data folder");
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
