// A calibration command acts on the readings up to the card sample at which the core accepted it: the real
// calibration core on the shipped simulated card, whose wheel counts one encoder count a sample, so that a computed q
// names the window of readings it was computed on. The data thread is held between two of its passes (a preloaded
// library stops it at a sleep while a file exists) while the operator asks for the coefficient.
#include "support/CalibrationGui.h"
#include "support/HeldThread.h"
#include "support/RealCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const int kToldWithinMs = 60000;
// The right wheel's channel and its k in the shipped calibration; a ComputeQ of 5 m puts q that many counts below
// the window's mean.
const char* const kWheel = "lnr";
const double kWheelK = 0.004;
const double kNominal = 5.0;
// The calibration module's window of readings.
const double kWindowReadings = 100.0;

// The first number of the log line that the pattern's group matches; NaN where none does.
double Logged(const std::string& log, const std::string& pattern)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(pattern)))
        return std::nan("");
    return std::stod(match[1]);
}

}  // namespace

#ifdef TVK_HOLD_THREAD_AT_SLEEP
// A ComputeQ sent while the data thread has been held for seconds: the q is computed on the hundred readings that
// end with the card sample before the one at which the core accepted the command, not on those the held data thread
// had reached.
TEST(CoreCalibrationCommandMomentTest, AComputeCommandSentWhileTheDataThreadIsHeldComputesOnTheReadingsWhereItWasSent)
{
    const auto heldBeforeCommand = std::chrono::milliseconds(2500);
    const auto heldAfterCommand = std::chrono::milliseconds(500);
    CoreDataFolder folder;
    const std::string holding = folder.Path("hold-the-data-thread");
    const std::string heldMark = folder.Path("data-thread-held");
    CoreProcess core(folder, "/calib", ThreadHeldWhile(kDataThreadName, holding, heldMark));
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
    // A full window before the hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::ofstream(holding).put('1');
    ASSERT_TRUE(WaitUntilExists(heldMark, kToldWithinMs)) << "the data thread was not held";
    std::this_thread::sleep_for(heldBeforeCommand);
    const pb::SuccessResponse asked = gui.ComputeQ(kWheel, kNominal);
    std::this_thread::sleep_for(heldAfterCommand);
    EXPECT_EQ(0, std::remove(holding.c_str()));
    ASSERT_TRUE(asked.wasactionsuccessful()) << ReasonOf(asked);
    const std::string computed = "CalibrationCommand::CompQ - Signal='" + std::string(kWheel) +
                                 "', k='[^']*', q='[^']*', compQ='(-?[0-9.]+)'";
    ASSERT_TRUE(WaitUntil([&] { return !std::isnan(Logged(folder.MainLogText("CALIB"), computed)); }, kToldWithinMs))
        << "the ComputeQ was not carried out";
    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();

    const std::string log = folder.MainLogText("CALIB");
    const double acceptedAt = Logged(log, "Command='ComputeQCommand', Signal='" + std::string(kWheel) +
                                              "' accepted at card sample ([0-9]+)");
    ASSERT_FALSE(std::isnan(acceptedAt)) << "the log names no card sample of the command";
    // The window's mean is q plus the nominal's counts; its last reading lies half a window above the mean.
    const double mean = Logged(log, computed) + std::trunc(kNominal / kWheelK);
    const double lastReading = mean + (kWindowReadings - 1.0) / 2.0;
    std::cout << "[ window ] accepted at " << acceptedAt << ", last reading " << lastReading << std::endl;
    EXPECT_NEAR(acceptedAt - 1.0, lastReading, 3.0)
        << "the window's mean count " << mean << " against the command's card sample " << acceptedAt;
}
#endif
