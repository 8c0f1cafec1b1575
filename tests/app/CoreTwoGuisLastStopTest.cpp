// Two GUIs ask for the kilometre of the last step (custom data "LastStopKm") again and again while the trolley
// measures and the data thread publishes it on every step: each answer is a number, the core lives on and
// quits cleanly. Under ThreadSanitizer a read of the value while it is written ends the core with a report.
#include "support/FastMeasurement.h"
#include "support/GuiLink.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

using namespace realcore;

namespace {

constexpr int64_t kSteps = 200;
constexpr int kMeasureBoundMs = 400000;
constexpr int kLeastAnswersPerGui = 200;

// Asks for LastStopKm; false (and the fault kept) when the link broke or the answer is no number.
bool AskLastStopKm(GuiLink& gui)
{
    pb::RequestCustomData request;
    request.add_keys("LastStopKm");
    pb::ResponseCustomData reply;
    if (!gui.Ask(pb::mc_RequestCustomData, request, pb::mc_ResponseCustomData, reply))
        return false;
    if (reply.data_size() != 1 || reply.data(0).key() != "LastStopKm") {
        gui.Fault("the custom data holds no single entry \"LastStopKm\"");
        return false;
    }
    const std::string& text = reply.data(0).value();
    char* end = nullptr;
    const double km = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(km)) {
        gui.Fault("LastStopKm is \"" + text + "\", no number");
        return false;
    }
    return true;
}

}  // namespace

TEST(CoreTwoGuisLastStopTest, TwoGuisReadTheLastStepsKilometreWhileTheTrolleyMeasures)
{
    CoreDataFolder folder;
    FastMeasurement measurement(folder);
    ASSERT_TRUE(measurement.Fault().empty()) << measurement.Fault();
    CoreProcess& core = measurement.Core();
    GuiLink first(measurement.Operator(), "operator's GUI");
    GuiLink second(core, "second GUI");
    std::atomic<bool> measuring{true};
    std::atomic<int> secondAnswers{0};
    std::thread other([&] {
        while (measuring.load() && AskLastStopKm(second))
            ++secondAnswers;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMeasureBoundMs);
    int firstAnswers = 0;
    while (std::chrono::steady_clock::now() < deadline && AskLastStopKm(first)) {
        ++firstAnswers;
        if (firstAnswers % 50 == 0 && firstAnswers >= kLeastAnswersPerGui && secondAnswers >= kLeastAnswersPerGui &&
            NewestStep(first) >= kSteps)
            break;
    }
    measuring = false;
    other.join();
    const std::string broken = BrokenLinkFault(core, first, second);
    ASSERT_TRUE(broken.empty()) << broken;
    const std::vector<std::string> faults = FaultsOf(first, second);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_GE(firstAnswers, kLeastAnswersPerGui);
    EXPECT_GE(secondAnswers.load(), kLeastAnswersPerGui);
    measurement.Operator().StopMeasurement();
    EXPECT_EQ(0, measurement.Operator().Quit()) << core.Output();
}
