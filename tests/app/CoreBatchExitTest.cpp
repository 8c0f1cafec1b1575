// The batch processor (/proc) reports through its exit code whether the replay of a stored measurement
// ended or stopped on an error: 0 after a whole replay, 65 when it stopped on an error (a truncated head).
#include "support/RealCore.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <chrono>
#include <thread>

using namespace realcore;

namespace {

const int kBatchTimeoutMs = 60000;
const int kDataErrorExit = 65;

// A measurement of a moment on the simulated devices; its folder name.
std::string Measure(CoreDataFolder& folder)
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(std::chrono::seconds(1));
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    return measurements.empty() ? std::string() : Poco::Path(measurements.back()).getFileName();
}

int Replay(CoreDataFolder& folder, const std::string& measurement, std::string& output)
{
    CoreProcess batch(folder, "/proc", {}, {"/input:" + measurement});
    const int exitCode = batch.WaitForExit(kBatchTimeoutMs);
    output = batch.Output();
    return exitCode;
}

}  // namespace

TEST(CoreBatchExitTest, AWholeReplayExitsWithZeroAndOneStoppedOnATruncatedHeadWithADataError)
{
    CoreDataFolder folder;
    const std::string measurement = Measure(folder);
    ASSERT_FALSE(measurement.empty());
    std::string output;
    EXPECT_EQ(0, Replay(folder, measurement, output)) << output;

    const std::string channel = folder.Path("data/" + measurement + "/Channel_TVK_BRX01_ad_000.dat");
    Poco::File(channel).setSize(40);
    EXPECT_EQ(kDataErrorExit, Replay(folder, measurement, output)) << output;
    EXPECT_NE(std::string::npos, output.find("truncated")) << output;
}
