// A look at a folder or a file of the data folder (stat) that fails for another reason than the entry's absence
// (a symbolic link that loops, a disk that fails, permissions) says nothing of what is there: it is told with the
// path and the system's reason, never as a missing folder, a measurement that is not there, or an entry of no
// known kind. Only ENOENT is absence.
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
