// Two measurement cores that store on one data folder (two trolley PCs on one network share: each has its
// own lock folder and its own GUI) never write into one measurement folder, also when their measurements
// start in the same second, and every folder either of them made opens in an evaluation core. Making a
// folder on such a share takes a while; the cores here see it so (a preloaded library delays the making
// of measurement folders), so that one core's check for a name falls into the other's making of it.
#include "support/RealCore.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

using namespace realcore;

namespace {

const int kRounds = 4;
const char* const kFolderCreationDelayMs = "300";

// What makes a core see the data folder as a slow share.
std::map<std::string, std::string> SlowShare(const CoreDataFolder& folder)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SLOW_FOLDER_CREATION},
            {"TVK_TEST_SLOW_MKDIR_UNDER", folder.Path("data/TVK_")},
            {"TVK_TEST_SLOW_MKDIR_MS", kFolderCreationDelayMs},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                                 ":verify_asan_link_order=0"}};
}

// Sends both start commands at one moment, each from a thread of its own; the answers in GUI order.
std::vector<pb::SuccessResponse> StartAtOnce(std::vector<GuiOperator*> guis)
{
    std::vector<pb::SuccessResponse> answers(guis.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < guis.size(); ++i) {
        senders.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(guis.size()))
                std::this_thread::yield();
            answers[i] = guis[i]->Command(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    return answers;
}

}  // namespace

TEST(CoreSharedDataFolderTest, TwoCoresStartingAtOneMomentWriteIntoFoldersOfTheirOwn)
{
    CoreDataFolder folder;
    const std::string otherLockFolder = folder.Path("locks-of-the-second-pc");
    Poco::File(otherLockFolder).createDirectories();
    {
        CoreProcess first(folder, "/meas", SlowShare(folder));
        std::map<std::string, std::string> secondPc = SlowShare(folder);
        secondPc["TVK_LOCK_DIR"] = otherLockFolder;
        CoreProcess second(folder, "/meas", secondPc);
        GuiOperator firstGui(first);
        GuiOperator secondGui(second);
        ASSERT_TRUE(firstGui.IsConnected() && secondGui.IsConnected());
        firstGui.HwUp();
        secondGui.HwUp();
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (const pb::SuccessResponse& answer : StartAtOnce({&firstGui, &secondGui}))
                ASSERT_TRUE(answer.wasactionsuccessful());
            for (GuiOperator* gui : {&firstGui, &secondGui}) {
                ASSERT_TRUE(gui->WaitForState("Measuring"));
                ASSERT_TRUE(gui->WaitForAStepRecord());
            }
            firstGui.StopMeasurement();
            secondGui.StopMeasurement();
            EXPECT_EQ("", firstGui.NotificationText() + secondGui.NotificationText());
        }
        EXPECT_EQ(0, firstGui.Quit()) << first.Output();
        EXPECT_EQ(0, secondGui.Quit()) << second.Output();
    }

    const std::vector<std::string> measurements = folder.Measurements();
    EXPECT_EQ(static_cast<std::size_t>(2 * kRounds), measurements.size());
    CoreProcess evaluation(folder, "/eval");
    GuiOperator reader(evaluation);
    ASSERT_TRUE(reader.IsConnected());
    ASSERT_TRUE(reader.WaitForState("HWStandby"));
    for (const std::string& measurement : measurements) {
        SCOPED_TRACE(measurement);
        reader.OpenMeasurement(Poco::Path(measurement).getFileName());
    }
    EXPECT_EQ(0, reader.Quit()) << evaluation.Output();
}
