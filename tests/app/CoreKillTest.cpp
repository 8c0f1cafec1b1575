// The real program killed with SIGKILL in the middle of a measurement on the shipped data folder: the folder it
// leaves has every data file with its whole head and an events.xml that is a complete document, and both the
// evaluation core and the batch processor open it with every record that had reached the files. Once early
// (the ring still holds every step, so no record is in a file yet) and once after more steps than the ring
// holds, with the simulated trolley running fast so that the test stays short. A kill between the files'
// writes of one step leaves some files a step ahead of the others; the replay takes the steps that every
// channel file holds, writes every signal file anew at that step, and exits 0.
#include "support/RealCore.h"
#include "support/FastTrolley.h"
#include "support/ReplayedMeasurement.h"
#include "support/StoredDataFiles.h"

#include <Poco/File.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

using namespace realcore;

namespace {

constexpr uint64_t kHeadBytes = kDataFileHeadBytes;
constexpr int kStepTimeoutMs = 120000;

std::string Head(const std::string& path)
{
    return CoreDataFolder::ReadText(path).substr(0, kHeadBytes);
}

// Every data file has its whole head, events.xml parses as it is; the fewest records of the data files of the
// main domain, that is the records every file holds.
int ExpectWholeFiles(const std::string& measurement)
{
    const std::vector<std::string> files = DataFiles(measurement);
    EXPECT_GT(files.size(), 30u) << measurement;
    int fewest = -1;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string head = Head(file);
        EXPECT_EQ(kHeadBytes, head.size());
        EXPECT_TRUE(head.find("</Signal>") != std::string::npos || head.find("</Channel>") != std::string::npos);
        const int records = RecordsIn(file);
        EXPECT_GE(records, 0);
        if (HoldsARecordPerStep(file) && (fewest < 0 || records < fewest))
            fewest = records;
    }
    pugi::xml_document events;
    EXPECT_TRUE(events.load_file((measurement + "/events.xml").c_str())) << "events.xml is a complete document";
    EXPECT_TRUE(events.child("Events").child("EventList")) << CoreDataFolder::ReadText(measurement + "/events.xml");
    return fewest;
}

// The evaluation core opens the measurement for the GUI; the records it reports for the track position.
int RecordsInEvaluation(const CoreDataFolder& folder, const std::string& measurement)
{
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    if (!gui.IsConnected())
        return -1;
    gui.OpenMeasurement(measurement);
    EXPECT_EQ(measurement, gui.OfflineState().openedmeasurement());
    const auto info = gui.Client().Ask<pb::ResponseMeasurementInfo>(
        pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo);
    int records = -1;
    for (const pb::SignalInfo& signal : info.signalinfo())
        if (signal.signalkey().signalid() == "ln")
            records = static_cast<int>(signal.numberofsamples());
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    return records;
}

// The batch processor replays the measurement's channels and writes its signals anew; its exit code. After
// it every signal file ends at the step that every channel file holds, and no file is a step short of it.
int ProcessInBatch(const CoreDataFolder& folder, const std::string& measurement)
{
    const int exitCode = ReplayInBatch(folder, measurement);
    if (exitCode != 0)
        return exitCode;
    int channelSteps = -1;
    const std::map<std::string, int> records = StepRecordsPerFile(measurement);
    for (const auto& file : records)
        if (file.first.find("/Channel_") != std::string::npos && (channelSteps < 0 || file.second < channelSteps))
            channelSteps = file.second;
    for (const auto& file : records) {
        if (file.first.find("/Signal_") != std::string::npos) {
            EXPECT_EQ(channelSteps, file.second) << file.first;
        }
        EXPECT_LE(file.second, channelSteps + 1) << file.first;
        EXPECT_GE(file.second, channelSteps) << file.first;
    }
    return exitCode;
}

// Measures until the condition holds for the measurement's folder, then kills the core.
std::string MeasureAndKill(const CoreDataFolder& folder, const std::function<bool(const std::string&)>& enough)
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    if (!gui.IsConnected())
        return "";
    gui.HwUp();
    gui.StartMeasurement();
    const std::vector<std::string> measurements = folder.Measurements();
    EXPECT_EQ(1u, measurements.size());
    if (measurements.size() != 1)
        return "";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepTimeoutMs);
    while (!enough(measurements[0]) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ("Measuring", gui.State()) << gui.NotificationText();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(enough(measurements[0])) << "the measurement did not get that far";
    core.Kill(SIGKILL);
    EXPECT_EQ(-SIGKILL, core.WaitForExit(10000));
    return measurements[0];
}

}  // namespace

TEST(CoreKillTest, KilledSecondsIntoAMeasurementItsFolderOpens)
{
    CoreDataFolder folder;
    std::chrono::steady_clock::time_point measuring;  // the first question comes once the core measures
    const std::string measurement = MeasureAndKill(folder, [&](const std::string&) {
        const auto now = std::chrono::steady_clock::now();
        if (measuring == std::chrono::steady_clock::time_point())
            measuring = now;
        return now - measuring > std::chrono::seconds(2);
    });
    ASSERT_FALSE(measurement.empty());
    EXPECT_EQ(0, ExpectWholeFiles(measurement)) << "every step is still in the ring";
    EXPECT_EQ(0, RecordsInEvaluation(folder, measurement));
    ProcessInBatch(folder, measurement);
}

TEST(CoreKillTest, KilledAfterMoreStepsThanTheRingHoldsItsFolderOpensWithEveryWrittenRecord)
{
    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(RunFast(folder));
    // A step record reaches the files when it leaves the main domain's ring of 400: thirty records in the
    // track's file are 430 steps.
    const int wanted = 30;
    const std::string measurement = MeasureAndKill(folder, [&](const std::string& path) {
        return RecordsIn(path + "/Signal_ln.dat") >= wanted;
    });
    ASSERT_FALSE(measurement.empty());
    const int written = ExpectWholeFiles(measurement);
    ASSERT_GE(written, wanted - 1) << "a kill between two files leaves them a record apart at most";
    const std::string track = CoreDataFolder::ReadText(measurement + "/Signal_ln.dat");
    EXPECT_LE(RecordsIn(measurement + "/Signal_ln.dat"), written + 1);

    const int inEvaluation = RecordsInEvaluation(folder, measurement);
    EXPECT_GE(inEvaluation, written);
    EXPECT_LE(inEvaluation, written + 1);

    pugi::xml_document events;
    ASSERT_TRUE(events.load_file((measurement + "/events.xml").c_str()));
    EXPECT_TRUE(events.child("Events").child("EventList").child("Event"))
        << "the start of the measurement is an event of its first record";

    // The replay reads every record the channel files hold and computes the same track positions.
    ASSERT_EQ(0, ProcessInBatch(folder, measurement));
    const std::string replayed = CoreDataFolder::ReadText(measurement + "/Signal_ln.dat");
    ASSERT_GE(replayed.size(), kHeadBytes + 8u * written);
    EXPECT_EQ(0, std::memcmp(track.data() + kHeadBytes, replayed.data() + kHeadBytes, 8u * written))
        << "the replayed track positions differ from the measured ones";
}
