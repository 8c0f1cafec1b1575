// The real program on the shipped data folder (simulated card, cameras and receiver): while the trolley
// walks, two GUIs poll it a few milliseconds apart, one for the buffered ranges of the step ring's signals
// and its events, the other for the newest track position. Their answers are read on the GUI connections'
// threads while the data thread extends those ranges. Every range the core reports is whole (its start at
// or before its end, or no values at all), a signal's end never moves back during the run, and the core
// ends cleanly: under ThreadSanitizer a racy read would end it with a report.
#include "support/RealCore.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// The steps the run makes before the GUIs stop polling: enough writes of the ranges to meet the reads.
constexpr int64_t kStepsToPollThrough = 40;
// A GUI that draws every answer polls again at once; the pause only keeps the core's log small.
constexpr auto kPollPause = std::chrono::milliseconds(2);
constexpr int kPollBoundMs = 120000;
// "No valid value" arrives as the unsigned image of -1.
constexpr int64_t kNoValue = -1;

const std::vector<std::string> kPolledSignals = {"km", "ln", "Events"};

pb::RequestBufferedSignalRanges RangesRequest()
{
    pb::RequestBufferedSignalRanges request;
    for (const std::string& signal : kPolledSignals) {
        pb::SignalKey* key = request.add_signalkeys();
        key->set_domain("TVK");
        key->set_signalid(signal);
        key->set_israwdata(false);
    }
    return request;
}

// What the ranges poller saw: the newest end per signal and every answer that broke a promise.
struct RangesSeen {
    std::map<std::string, int64_t> newestEnd;
    std::vector<std::string> faults;
    int polls = 0;

    int64_t NewestEnd(const std::string& signal) const
    {
        const auto found = newestEnd.find(signal);
        return found != newestEnd.end() ? found->second : kNoValue;
    }
};

void CheckRanges(const pb::ResponseBufferedSignalDataRanges& answer, RangesSeen& seen)
{
    ++seen.polls;
    if (answer.signaldataranges_size() != static_cast<int>(kPolledSignals.size())) {
        seen.faults.push_back("answer with " + std::to_string(answer.signaldataranges_size()) + " ranges");
        return;
    }
    for (const pb::SignalDataRange& range : answer.signaldataranges()) {
        const std::string signal = range.signalkey().signalid();
        const auto from = static_cast<int64_t>(range.startindex());
        const auto to = static_cast<int64_t>(range.stopindex());
        const std::string text = signal + " [" + std::to_string(from) + ", " + std::to_string(to) + "]";
        if (to != kNoValue && (from < 0 || from > to))
            seen.faults.push_back("torn range " + text);
        auto& newest = seen.newestEnd.emplace(signal, kNoValue).first->second;
        if (to < newest)
            seen.faults.push_back("poll " + std::to_string(seen.polls) + ": range went back to " + text +
                                  " from end " + std::to_string(newest));
        newest = std::max(newest, to);
    }
}

pb::CommandSetRequestedSignals TrackPositionRequest()
{
    pb::CommandSetRequestedSignals command;
    for (const char* signal : {"km", "ln"}) {
        pb::SignalSpec* requested = command.add_signals();
        pb::SignalKey* key = requested->mutable_signalkey();
        key->set_domain("TVK");
        key->set_signalid(signal);
        key->set_israwdata(false);
        requested->set_maximumsamples(100);
    }
    return command;
}

}  // namespace

TEST(CoreSignalRangesPollTest, RangesPolledDuringARunAreWholeAndTheCoreEndsCleanly)
{
    CoreDataFolder folder;
    // Short steps, so that a few seconds of walking write the ranges many times.
    folder.ReplaceInConfig("Units=\"m\" Step=\"0.25\"", "Units=\"m\" Step=\"0.05\"");
    CoreProcess core(folder, "/meas");
    GuiOperator rangesGui(core);
    GuiOperator positionGui(core);
    ASSERT_TRUE(rangesGui.IsConnected() && positionGui.IsConnected()) << core.Output();
    rangesGui.HwUp();
    positionGui.Client().Ask<pb::ResponseSetRequestedSignals>(
        pb::mc_CommandSetRequestedSignals, TrackPositionRequest(), pb::mc_ResponseSetRequestedSignals);
    rangesGui.StartMeasurement();

    // The second GUI polls on a thread of its own, and stops when its connection ends (the core is watched
    // on the test's thread only).
    std::atomic<bool> polling{true};
    int positionPolls = 0;
    std::thread positionPoller([&] {
        try {
            while (polling) {
                positionGui.Client().Ask<pb::ResponseNewSignalData>(
                    pb::mc_RequestNewSignalData, pb::RequestNewSignalData(), pb::mc_ResponseNewSignalData);
                ++positionPolls;
                std::this_thread::sleep_for(kPollPause);
            }
        } catch (const Poco::Exception&) {
        }
    });
    RangesSeen seen;
    const pb::RequestBufferedSignalRanges request = RangesRequest();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollBoundMs);
    try {
        while (seen.NewestEnd("ln") < kStepsToPollThrough && core.IsRunning() &&
               std::chrono::steady_clock::now() < deadline) {
            CheckRanges(rangesGui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(
                            pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges),
                        seen);
            std::this_thread::sleep_for(kPollPause);
        }
    } catch (const Poco::Exception& exception) {
        ADD_FAILURE() << "the ranges poll ended: " << exception.displayText();
    }
    polling = false;
    positionPoller.join();

    EXPECT_GE(seen.NewestEnd("ln"), kStepsToPollThrough) << "the run made too few steps; " << core.Output();
    EXPECT_TRUE(seen.faults.empty()) << seen.faults.size() << " faults in " << seen.polls << " polls, first "
                                     << seen.faults.front() << ", last " << seen.faults.back();
    EXPECT_GT(positionPolls, 0);
    ASSERT_TRUE(core.IsRunning()) << core.Output();
    rangesGui.StopMeasurement();
    EXPECT_TRUE(rangesGui.Notifications().empty()) << rangesGui.NotificationText();
    EXPECT_EQ(0, rangesGui.Quit()) << core.Output();
}
