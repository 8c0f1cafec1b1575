// A replay writes only inside the stored folder it reached when it started. The measurement's folder, or data/
// itself, swapped for a link to a look-alike elsewhere (files of the same names) while the replay reads the
// stored files: the batch processor and the measurement core's re-evaluation stage, write and put in place
// their files in the folder they reached, and nothing of the look-alike is written, replaced or removed.
#include "support/BatchRun.h"
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const int kReplayTimeoutMs = 120000;
// A stored file that the replay reads once it began loading the measurement.
const char* const kReadWhileLoading = "/Channel_TVK_BRX01_ad_006.dat";

// A core whose first opening of the stored channel file swaps the folder for a link to the look-alike.
std::map<std::string, std::string> SwappedWhileLoading(const std::string& swapped, const std::string& lookAlike)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SWAP_AT_FILE_OPEN},
            {"TVK_TEST_SWAP_WHEN_OPENED", kReadWhileLoading},
            {"TVK_TEST_SWAP_FOLDER", swapped},
            {"TVK_TEST_SWAP_TARGET", lookAlike},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}

void ReplayInBatch(const CoreDataFolder& folder, const std::string& measurement,
                   const std::map<std::string, std::string>& environment)
{
    const BatchRun run = RunBatch(folder, {"/input:" + measurement}, environment);
    EXPECT_EQ(0, run.exitCode) << run.errors << run.output;
}

// Where the replay's files go: the folder it reached, which the swap renamed aside.
std::string ReachedFolder(const std::string& data, const std::string& measurement, bool swapsData)
{
    return swapsData ? data + ".aside/" + measurement : data + "/" + measurement + ".aside";
}

void ReEvaluateInMeasurementCore(const CoreDataFolder& folder, const std::string& measurement,
                                 const std::map<std::string, std::string>& environment, const std::string& swapped)
{
    const std::string data = folder.Path("data");
    const std::string header = "/header.xml";
    const ino_t recordedHeader = FileNumber(data + "/" + measurement + header);
    const std::string reachedHeader = ReachedFolder(data, measurement, swapped == data) + header;
    CoreProcess core(folder, "/meas", environment);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    const pb::SuccessResponse answer = ReEvaluate(gui, measurement);
    ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
    // The status shows HW up while the replay loads the stored files: its end is seen when it puts its files in
    // place of the stored ones (a quit before that would stop it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplayTimeoutMs);
    const auto replaced = [&] {
        const ino_t now = FileNumber(reachedHeader);
        return now != 0 && now != recordedHeader;
    };
    while (!replaced() && core.IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The re-evaluation ends where it began: HW up.
    EXPECT_TRUE(gui.WaitForState("HWUp", kReplayTimeoutMs));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

void ExpectNoStagedFile(const std::string& folder)
{
    for (const auto& entry : ListFolder(folder)) {
        EXPECT_EQ(std::string::npos, entry.first.find(".tmp")) << folder << ": " << entry.first << " is left";
        EXPECT_NE("replace.pending", entry.first) << folder << ": the replacement is left unfinished";
    }
}

}  // namespace

TEST(CoreReplayFolderTest, AFolderSwappedForALinkWhileTheReplayLoadsLeadsNoWriteOutside)
{
    using Replay = std::function<void(const CoreDataFolder&, const std::string& measurement,
                                      const std::map<std::string, std::string>& environment,
                                      const std::string& swapped)>;
    const Replay batch = [](const CoreDataFolder& folder, const std::string& measurement,
                            const std::map<std::string, std::string>& environment,
                            const std::string&) { ReplayInBatch(folder, measurement, environment); };
    const struct {
        const char* legend;
        bool swapsData;  // data/ itself, else the measurement's folder
        Replay replay;
    } cases[] = {
        {"batch processing, the measurement's folder swapped", false, batch},
        {"batch processing, data/ swapped", true, batch},
        {"re-evaluation, the measurement's folder swapped", false, ReEvaluateInMeasurementCore},
        {"re-evaluation, data/ swapped", true, ReEvaluateInMeasurementCore},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
        ASSERT_FALSE(measurement.empty());
        const std::string data = folder.Path("data");
        // The look-alike holds every stored file of the measurement, byte for byte, where the link leads.
        const std::string outside = folder.Path("outside");
        const std::string lookAlike = test.swapsData ? outside + "/" + measurement : outside;
        Poco::File(Poco::Path(lookAlike).parent()).createDirectories();
        Poco::File(data + "/" + measurement).copyTo(lookAlike);
        const FolderListing outsideBefore = ListFolder(outside);
        const FolderListing lookAlikeBefore = ListFolder(lookAlike);

        const std::string swapped = test.swapsData ? data : data + "/" + measurement;
        test.replay(folder, measurement, SwappedWhileLoading(swapped, test.swapsData ? outside : lookAlike), swapped);

        ASSERT_TRUE(Poco::File(swapped + ".aside").exists()) << "the swap never happened";
        EXPECT_EQ("", ListingChanges(outsideBefore, ListFolder(outside))) << "the replay changed the folder outside";
        EXPECT_EQ("", ListingChanges(lookAlikeBefore, ListFolder(lookAlike)))
            << "the replay wrote, replaced or removed a file outside the data folder";
        // The replay's files took their places in the folder it reached, renamed aside meanwhile.
        const std::string reached = ReachedFolder(data, measurement, test.swapsData);
        ExpectNoStagedFile(reached);
        const std::string header = "/header.xml";
        EXPECT_NE(CoreDataFolder::ReadText(lookAlike + header), CoreDataFolder::ReadText(reached + header))
            << "the replay did not rewrite the folder it reached";
    }
}
