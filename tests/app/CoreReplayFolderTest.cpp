// A replay reads and writes only inside the stored folder it reached when it started. The measurement's
// folder, or data/ itself, swapped for a link to a look-alike elsewhere (files of the same names) while the
// replay reads the stored files: the batch processor and the measurement core's re-evaluation stage, write and
// put in place their files in the folder they reached, nothing of the look-alike is written, replaced or
// removed, and nothing the look-alike holds is read into the measurement.
#include "support/BatchRun.h"
#include "support/FolderListing.h"
#include "support/GuiRequests.h"
#include "support/RealCore.h"
#include "support/StoredDataFiles.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const int kReplayTimeoutMs = 120000;
// A stored file that the replay reads once it began loading the measurement.
const char* const kReadWhileLoading = "Channel_TVK_BRX01_ad_006.dat";

// A core whose first opening of the stored file swaps the folder for a link to the look-alike.
std::map<std::string, std::string> SwappedWhileLoading(const std::string& swapped, const std::string& lookAlike,
                                                       const std::string& openedFile = kReadWhileLoading)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SWAP_AT_FILE_OPEN},
            {"TVK_TEST_SWAP_WHEN_OPENED", openedFile},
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

const char* const kStoredDamage = "not xml at all: the stored events.xml, damaged";
const char* const kLookAlikeDamage = "not xml either: the look-alike's events.xml";
// A calibration slope of the recorded measurement's header.xml, through which the replay makes signals again.
const char* const kStoredSlope = "<k>0.004</k>";
const char* const kLookAlikeSlope = "<k>0.008</k>";

// The records of a data file, its head left out (the head of a rewritten file names the folder it was written in).
std::string RecordsOf(const std::string& path)
{
    const std::string bytes = CoreDataFolder::ReadText(path);
    return bytes.size() > kDataFileHeadBytes ? bytes.substr(kDataFileHeadBytes) : "";
}

std::map<std::string, std::string> SignalRecords(const std::string& measurement)
{
    std::map<std::string, std::string> records;
    for (const std::string& path : DataFiles(measurement)) {
        const std::string name = Poco::Path(path).getFileName();
        if (name.rfind("Signal_", 0) == 0)
            records[name] = RecordsOf(path);
    }
    return records;
}

// A look-alike that a replay would tell from the real folder: other calibration slopes in header.xml, other raw
// values in every channel file, another damaged events.xml.
void MakeLookAlike(const std::string& real, const std::string& lookAlike)
{
    Poco::File(Poco::Path(lookAlike).parent()).createDirectories();
    Poco::File(real).copyTo(lookAlike);
    std::string header = CoreDataFolder::ReadText(lookAlike + "/header.xml");
    ASSERT_NE(std::string::npos, header.find(kStoredSlope)) << header;
    for (std::size_t at = header.find(kStoredSlope); at != std::string::npos; at = header.find(kStoredSlope, at))
        header.replace(at, std::string(kStoredSlope).size(), kLookAlikeSlope);
    CoreDataFolder::WriteText(lookAlike + "/header.xml", header);
    for (const std::string& path : DataFiles(lookAlike)) {
        if (Poco::Path(path).getFileName().rfind("Channel_", 0) != 0)
            continue;
        std::string bytes = CoreDataFolder::ReadText(path);
        for (std::size_t i = kDataFileHeadBytes; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        CoreDataFolder::WriteText(path, bytes);
    }
    CoreDataFolder::WriteText(lookAlike + "/events.xml", kLookAlikeDamage);
}

// A replay of the stored measurement with the environment that makes the swap, in one of the two ways.
using Replay = std::function<void(const CoreDataFolder&, const std::string& measurement,
                                  const std::map<std::string, std::string>& environment, const std::string& swapped)>;

const Replay batch = [](const CoreDataFolder& folder, const std::string& measurement,
                        const std::map<std::string, std::string>& environment,
                        const std::string&) { ReplayInBatch(folder, measurement, environment); };

}  // namespace

// The folder, or data/, swapped for a link to a look-alike once the replay reached its folder, as the replay
// opens one stored file after another: the measurement's rewritten signal files hold what a replay of the real
// folder makes, and the damaged events.xml is kept with its own bytes, never the look-alike's.
TEST(CoreReplayFolderTest, AFolderSwappedAfterTheReplayReachedItLeadsNoReadOutside)
{
    // The swap comes as the replay opens header.xml (its first read once the folder is reached), a channel file,
    // or events.xml (its last read).
    const struct {
        const char* legend;
        bool swapsData;  // data/ itself, else the measurement's folder
        const char* openedFile;  // the end of the stored file's name at whose opening the swap comes
        Replay replay;
    } cases[] = {
        {"batch processing, the measurement's folder swapped as header.xml opens", false, "header.xml", batch},
        {"batch processing, data/ swapped as a channel file opens", true, kReadWhileLoading, batch},
        {"batch processing, data/ swapped as events.xml opens", true, "events.xml", batch},
        {"re-evaluation, the measurement's folder swapped as a channel file opens", false, kReadWhileLoading,
         ReEvaluateInMeasurementCore},
        {"re-evaluation, data/ swapped as a channel file opens", true, kReadWhileLoading, ReEvaluateInMeasurementCore},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        CoreDataFolder folder;
        const std::string measurement = Poco::Path(RecordMeasurement(folder)).getFileName();
        ASSERT_FALSE(measurement.empty());
        const std::string data = folder.Path("data");
        const std::string real = data + "/" + measurement;
        CoreDataFolder::WriteText(real + "/events.xml", kStoredDamage);
        // What a replay of the real folder makes, from a copy replayed undisturbed.
        const std::string control = measurement + "_control";
        Poco::File(real).copyTo(data + "/" + control);
        ReplayInBatch(folder, control, {});
        const std::map<std::string, std::string> expected = SignalRecords(data + "/" + control);
        ASSERT_FALSE(expected.empty());
        Poco::File(data + "/" + control).remove(true);

        const std::string outside = folder.Path("outside");
        const std::string lookAlike = test.swapsData ? outside + "/" + measurement : outside;
        MakeLookAlike(real, lookAlike);
        if (HasFatalFailure())
            return;
        const std::string swapped = test.swapsData ? data : real;
        test.replay(folder, measurement,
                    SwappedWhileLoading(swapped, test.swapsData ? outside : lookAlike, test.openedFile), swapped);

        ASSERT_TRUE(Poco::File(swapped + ".aside").exists()) << "the swap never happened";
        const std::string reached = ReachedFolder(data, measurement, test.swapsData);
        ExpectNoStagedFile(reached);
        EXPECT_EQ(kStoredDamage, CoreDataFolder::ReadText(reached + "/events.xml.damaged"))
            << "the copy of the damaged events.xml holds another file's bytes";
        EXPECT_EQ(std::string::npos, CoreDataFolder::ReadText(reached + "/header.xml").find(kLookAlikeSlope))
            << "header.xml was written from the look-alike's";
        const std::map<std::string, std::string> replayed = SignalRecords(reached);
        for (const auto& signal : expected) {
            const auto found = replayed.find(signal.first);
            ASSERT_NE(replayed.end(), found) << signal.first << " is gone";
            EXPECT_TRUE(found->second == signal.second)
                << signal.first << " holds other records than a replay of the real folder makes";
        }
        EXPECT_EQ(kLookAlikeDamage, CoreDataFolder::ReadText(lookAlike + "/events.xml"));
    }
}

TEST(CoreReplayFolderTest, AFolderSwappedForALinkWhileTheReplayLoadsLeadsNoWriteOutside)
{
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
