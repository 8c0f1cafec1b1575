// A look at a folder or a file of the data folder (stat) that fails for another reason than the entry's absence
// (a symbolic link that loops, a disk that fails, permissions) says nothing of what is there: it is told with the
// path and the system's reason, never as a missing folder, a measurement that is not there, or an entry of no
// known kind, and never passed over where a later look would succeed. Only ENOENT is absence.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/SummaryRun.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unistd.h>

using namespace realcore;

namespace {

const std::string kLooping = ": Too many levels of symbolic links";

// The summary program and the batch processor, each given the measurement, end naming the path and the reason,
// and never in the words of a missing folder or measurement.
void ExpectToldBySummaryAndBatch(const CoreDataFolder& folder, const std::string& measurement, const std::string& told)
{
    const CommandOutput summary = RunSummary(folder, measurement);
    EXPECT_EQ(1, summary.exitCode) << summary.text;
    const BatchRun batch = RunBatch(folder, {"/input:" + measurement});
    EXPECT_NE(0, batch.exitCode) << batch.errors;
    for (const std::string& text : {summary.text, batch.errors}) {
        EXPECT_NE(std::string::npos, text.find(told)) << text;
        for (const char* missing : {"File not found", "no measurement folder", "Missing folder"})
            EXPECT_EQ(std::string::npos, text.find(missing)) << text;
    }
}

}  // namespace

// data/ and a measurement's folder that are symbolic links to themselves: the summary, the batch processor and the
// evaluation core's open each name the path and the reason.
TEST(CoreFailedLookTest, AFolderWhoseLookFailsIsToldWithItsPathAndTheReason)
{
    CoreDataFolder folder;
    const std::string measurement = folder.Path("data/TVK_261217093000");
    ASSERT_EQ(0, ::symlink("TVK_261217093000", measurement.c_str()));
    const std::string told = "stat " + measurement + kLooping;

    ExpectToldBySummaryAndBatch(folder, "TVK_261217093000", told);
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        const pb::SuccessResponse opened = Open(gui, "TVK_261217093000");
        EXPECT_FALSE(opened.wasactionsuccessful());
        EXPECT_NE(std::string::npos, Reason(opened).find(told)) << Reason(opened);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    // data/ itself: the start of a core and the summary refuse the data folder, naming it and the reason.
    Poco::File(folder.Path("data")).remove(true);
    ASSERT_EQ(0, ::symlink("data", folder.Path("data").c_str()));
    ExpectToldBySummaryAndBatch(folder, "TVK_261217093000", "stat " + folder.Path("data/") + kLooping);
}

// The replay of a folder whose mark of an interrupted replacement (replace.pending), or whose copy of an earlier
// damaged events.xml, cannot be examined: the replay ends naming the entry and the system's reason.
TEST(CoreFailedLookTest, AReplayTellsAStagedEntryWhoseLookFailsWithTheReason)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string events = CoreDataFolder::ReadText(folder.Path("data/" + measurement + "/events.xml"));
    const struct {
        const char* entry;
        std::function<void(const std::string& path)> prepare;
    } cases[] = {
        {"replace.pending", [](const std::string& path) { CoreDataFolder::WriteText(path + "/replace.pending", "events.xml\n"); }},
        // A damaged events.xml is kept beside it by the replay, which looks for an earlier copy first.
        {"events.xml.damaged",
         [&events](const std::string& path) {
             CoreDataFolder::WriteText(path + "/events.xml", events.substr(0, events.size() / 2));
             CoreDataFolder::WriteText(path + "/events.xml.damaged", "an earlier copy");
         }},
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.entry);
        const std::string copy = CopyOf(folder, measurement, "_" + std::to_string(++number));
        const std::string path = folder.Path("data/" + copy);
        test.prepare(path);
        const std::string entry = path + "/" + test.entry;
        std::map<std::string, std::string> failing = FailingReadOf(test.entry, entry, "1", "stat");
        const BatchRun run = RunBatch(folder, {"/input:" + copy}, PreloadedInto(TVK_FAILING_READ, failing));
        EXPECT_NE(0, run.exitCode) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(entry + " is an entry that cannot be examined (Input/output error)"))
            << run.errors;
    }
}

// The first look at header.xml or Notes.txt of a measurement fails for another reason than absence, and the next
// would succeed: the failure is told with the file and the reason, never passed over. Without a header known to be
// there the measurement opens nowhere; without its notes it opens and serves its figures, the operator told, and
// the summary tells it as the evaluation core does and ends with 1.
TEST(CoreFailedLookTest, AFailedFirstLookIsToldWhereTheNextWouldSucceed)
{
    CoreDataFolder folder;
    const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
    ASSERT_FALSE(measurement.empty());
    const std::string path = folder.Path("data/" + measurement);
    CoreDataFolder::WriteText(path + "/Notes.txt", "the operator's notes");
    const CommandOutput whole = RunSummary(folder, measurement);
    ASSERT_EQ(0, whole.exitCode) << whole.text;

    // header.xml: the summary, the batch processor and the evaluation core's open refuse the measurement.
    const std::string header = path + "/header.xml";
    const std::string headerTold = "stat " + header + ": Input/output error";
    const std::map<std::string, std::string> failingHeader =
        PreloadedInto(TVK_FAILING_READ, FailingReadOf("header.xml", header, "1", "stat"));
    const CommandOutput summary = RunSummary(folder, measurement, failingHeader);
    EXPECT_EQ(1, summary.exitCode) << summary.text;
    EXPECT_NE(std::string::npos, summary.text.find(headerTold)) << summary.text;
    const BatchRun batch = RunBatch(folder, {"/input:" + measurement}, failingHeader);
    EXPECT_NE(0, batch.exitCode) << batch.errors;
    EXPECT_NE(std::string::npos, batch.errors.find(headerTold)) << batch.errors;

    // Notes.txt: the summary gives its figures and tells the notes it could not read, as the open tells them.
    const std::string notes = path + "/Notes.txt";
    const std::string notesTold = "stat " + notes + ": Input/output error";
    const CommandOutput withoutNotes =
        RunSummary(folder, measurement, PreloadedInto(TVK_FAILING_READ, FailingReadOf("Notes.txt", notes, "1", "stat")));
    EXPECT_EQ(1, withoutNotes.exitCode) << withoutNotes.text;
    EXPECT_NE(std::string::npos, withoutNotes.text.find("The measurement's notes cannot be read.")) << withoutNotes.text;
    EXPECT_NE(std::string::npos, withoutNotes.text.find(notesTold)) << withoutNotes.text;
    EXPECT_EQ(0u, withoutNotes.text.find(whole.text)) << "the figures of the whole measurement:\n" << withoutNotes.text;

    const struct {
        const char* file;
        std::string told;
        bool opens;
    } opens[] = {{"header.xml", headerTold, false}, {"Notes.txt", notesTold, true}};
    const std::string failNow = folder.Path("fail-looks-now");
    for (const auto& test : opens) {
        SCOPED_TRACE(std::string("the evaluation core's open, ") + test.file);
        CoreProcess core(folder, "/eval", PreloadedInto(TVK_FAILING_READ, FailingReadOf(test.file, failNow, "1", "stat")));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        CoreDataFolder::WriteText(failNow, "");
        const pb::SuccessResponse opened = Open(gui, measurement);
        Poco::File(failNow).remove();
        EXPECT_EQ(test.opens, opened.wasactionsuccessful()) << Reason(opened) << core.Output();
        if (test.opens)
            EXPECT_TRUE(gui.WaitUntilTold(test.told)) << gui.NotificationText();
        else
            EXPECT_NE(std::string::npos, Reason(opened).find(test.told)) << Reason(opened);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
}
