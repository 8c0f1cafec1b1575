// The real program on the shipped data folder: the range RequestBufferedSignalRanges names for a signal is one
// that RequestSignalData then serves, step for step. A signal that holds no value names no range (both ends -1,
// 2^64-1 on the link), never the step 0 it does not serve: a signal no module of this trolley computes
// (DbgResCnt), the events of a domain that keeps none (PointMeasurement), and the online domain's live values,
// which are served to a poll and held in no ring. The measurement core is asked in HW up and while it measures.
#include "support/RealCore.h"
#include "support/ServedRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace realcore;

namespace {

// "No valid value", as the GUI reads it: -1 stored into the unsigned field.
constexpr uint64_t kNoStep = UINT64_MAX;
constexpr int64_t kStepsToMeasure = 5;

pb::SignalKey KeyOf(const std::string& domain, const std::string& signal)
{
    pb::SignalKey key;
    key.set_domain(domain);
    key.set_signalid(signal);
    key.set_israwdata(false);
    return key;
}

std::string NameOf(const pb::SignalKey& key)
{
    return key.domain() + ":" + key.signalid();
}

const std::vector<pb::SignalKey> kWithoutValues = {
    KeyOf("TVK", "DbgResCnt"), KeyOf("PointMeasurement", "Events"), KeyOf("online", "km"), KeyOf("online", "ln")};
const std::vector<pb::SignalKey> kWithValues = {TrackSignalKey("ln"), TrackSignalKey("km"), TrackSignalKey("speed")};

pb::ResponseBufferedSignalDataRanges HeldRanges(GuiOperator& gui, const std::vector<pb::SignalKey>& keys)
{
    pb::RequestBufferedSignalRanges request;
    for (const pb::SignalKey& key : keys)
        *request.add_signalkeys() = key;
    return gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(pb::mc_RequestBufferedSignalRanges, request,
                                                                   pb::mc_ResponseBufferedSignalDataRanges);
}

// What the core serves of the range it named: the records of each of its steps, none of others.
ServedRecords Served(GuiOperator& gui, const pb::SignalDataRange& range)
{
    pb::RequestSignalData request;
    *request.add_signaldataranges() = range;
    const auto answer =
        gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
    ServedRecords records;
    for (const pb::SignalData& data : answer.signaldata())
        AddServedRecords(data, records);
    return records;
}

// Every key bound and answered; the keys without values name no range, and every range named is served whole.
void ExpectEveryNamedRangeServed(GuiOperator& gui, bool measuring)
{
    std::vector<pb::SignalKey> keys = kWithoutValues;
    keys.insert(keys.end(), kWithValues.begin(), kWithValues.end());
    const pb::ResponseBufferedSignalDataRanges ranges = HeldRanges(gui, keys);
    ASSERT_EQ(static_cast<int>(keys.size()), ranges.signaldataranges_size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const pb::SignalDataRange& range = ranges.signaldataranges(static_cast<int>(i));
        const std::string name = NameOf(range.signalkey());
        ASSERT_EQ(NameOf(keys[i]), name);
        const bool valued = i >= kWithoutValues.size() && measuring;
        if (!valued) {
            EXPECT_EQ(kNoStep, range.startindex()) << name << " names a range of steps it holds no value of";
            EXPECT_EQ(kNoStep, range.stopindex()) << name << " names a range of steps it holds no value of";
            continue;
        }
        ASSERT_LE(range.startindex(), range.stopindex()) << name;
        ASSERT_LT(range.stopindex(), kNoStep) << name;
        const ServedRecords served = Served(gui, range);
        EXPECT_EQ(range.stopindex() - range.startindex() + 1, served.size()) << name;
        for (const auto& record : served) {
            EXPECT_LE(range.startindex(), static_cast<uint64_t>(record.first)) << name;
            EXPECT_GE(range.stopindex(), static_cast<uint64_t>(record.first)) << name;
        }
    }
}

}  // namespace

TEST(CoreHeldRangesTest, ASignalWithoutValuesNamesNoRangeAndEveryRangeNamedIsServed)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    {
        SCOPED_TRACE("in HW up");
        ExpectEveryNamedRangeServed(gui, false);
    }
    gui.StartMeasurement();
    ASSERT_TRUE(gui.WaitForStepRecords(kStepsToMeasure)) << core.Output();
    {
        SCOPED_TRACE("while measuring");
        ExpectEveryNamedRangeServed(gui, true);
    }
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
