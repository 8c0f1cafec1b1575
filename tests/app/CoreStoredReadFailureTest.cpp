// The real program on an opened stored measurement: a read of one of its files that fails once it is open (a bad
// sector, a network share that drops out for a moment) costs the GUI the values of the range that read was for and
// nothing more. The request is answered, the range's entry with its key and no values, every other range of the
// request with its values; the operator is told the file and the system's reason; and the next request on the
// same connection is served whole, with the values the file holds, never bytes read before the failure.
#include "support/GuiRequests.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"
#include "support/ServedRecords.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace realcore;

namespace {

// More steps than two blocks of the camera's profile file hold, which the loader reads a block at a time.
constexpr int64_t kSteps = 88;

struct FailedRead {
    const char* legend;
    const char* mode;  // the core that opens the measurement
    const char* file;
    const char* signal;  // a signal read through the file
    const char* other;   // a signal of another file, asked in the same request
    // The first step of a range of the signal's later steps that the GUI asked for before; -1 when none.
    int64_t earlierFrom;
    // Which read of the file fails, counted from the first of these requests on.
    int read;
};

const FailedRead kFailedReads[] = {
    {"the first read of the speed channel's records", "/eval", "Channel_TVK_BRX01_ad_006.dat", "speed", "ln", -1, 1},
    {"the read that reaches the end of the track's signal file", "/eval", "Signal_ln.dat", "ln", "speed", -1, 2},
    // The reader holds the later steps' bytes from the range before: they must not pass for the first steps'.
    {"a read of the track's signal file after a range of its later steps", "/eval", "Signal_ln.dat", "ln", "speed",
     40, 3},
    {"a read of the right camera's profiles after their first block", "/eval", "Channel_TVK_VNX01_prf_000.dat",
     "pPowerProfileRight", "ln", -1, 2},
    {"the track's signal file opened by a measurement core", "/meas", "Signal_ln.dat", "ln", "speed", -1, 2},
};

// Steps first to last of each signal, one range a signal, in one request.
pb::ResponseSignalData AskSignals(GuiOperator& gui, const std::vector<std::string>& signals, int64_t first,
                                  int64_t last)
{
    pb::RequestSignalData request;
    for (const std::string& signal : signals) {
        pb::SignalDataRange* range = request.add_signaldataranges();
        *range->mutable_signalkey() = TrackSignalKey(signal);
        range->set_startindex(static_cast<uint64_t>(first));
        range->set_stopindex(static_cast<uint64_t>(last));
    }
    return gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
}

pb::ResponseSignalData AskWholeSignals(GuiOperator& gui, const std::vector<std::string>& signals, int64_t steps)
{
    return AskSignals(gui, signals, 0, steps - 1);
}

ServedRecords Served(const pb::SignalData& data)
{
    ServedRecords records;
    AddServedRecords(data, records);
    return records;
}

// The steps where the served records differ from the expected ones, the first few named.
void ExpectSameRecords(const ServedRecords& expected, const ServedRecords& served, const std::string& signal)
{
    EXPECT_EQ(expected.size(), served.size()) << signal << ": the number of records";
    int differing = 0;
    for (const auto& record : expected) {
        const auto found = served.find(record.first);
        if (found != served.end() && SameRecord(record.second, found->second))
            continue;
        if (++differing > 3)
            break;
        ADD_FAILURE() << signal << " step " << record.first << ": served "
                      << (found != served.end() ? RecordText(found->second) : "nothing") << ", stored "
                      << RecordText(record.second);
    }
}

}  // namespace

TEST(CoreStoredReadFailureTest, ARangeWhoseReadFailsIsAnsweredWithItsKeyAndToldAndTheNextRequestIsServed)
{
    CoreDataFolder folder;
    const std::string recorded = RecordFastMeasurement(folder, kSteps);
    ASSERT_FALSE(recorded.empty());
    const std::string measurement = Poco::Path(recorded).getFileName();

    // What a core whose reads all pass serves of the signals.
    const std::vector<std::string> signals = {"speed", "ln", "pPowerProfileRight"};
    int64_t steps = 0;
    std::map<std::string, ServedRecords> stored;
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        ASSERT_TRUE(Open(gui, measurement).wasactionsuccessful()) << core.Output();
        steps = OpenedSteps(gui);
        ASSERT_GE(steps, kSteps);
        const pb::ResponseSignalData answer = AskWholeSignals(gui, signals, steps);
        for (const pb::SignalData& data : answer.signaldata())
            stored[data.signalkey().signalid()] = Served(data);
        for (const std::string& signal : signals)
            ASSERT_EQ(static_cast<std::size_t>(steps), stored[signal].size()) << signal;
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }

    const std::string failNow = folder.Path("fail-reads-now");
    for (const FailedRead& failed : kFailedReads) {
        SCOPED_TRACE(failed.legend);
        CoreProcess core(folder, failed.mode,
                         PreloadedInto(TVK_FAILING_READ, {{"TVK_TEST_FAIL_READ_OF", failed.file},
                                                          {"TVK_TEST_FAIL_READ_WHILE", failNow},
                                                          {"TVK_TEST_FAIL_READ_AT", std::to_string(failed.read)}}));
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        ASSERT_TRUE(Open(gui, measurement).wasactionsuccessful()) << core.Output();
        ASSERT_EQ(steps, OpenedSteps(gui));

        CoreDataFolder::WriteText(failNow, "");
        if (failed.earlierFrom >= 0) {
            ASSERT_EQ(1, AskSignals(gui, {failed.signal}, failed.earlierFrom, steps - 1).signaldata_size());
        }
        const pb::ResponseSignalData answer = AskWholeSignals(gui, {failed.signal, failed.other}, steps);
        Poco::File(failNow).remove();
        ASSERT_EQ(2, answer.signaldata_size()) << core.Output();
        const pb::SignalData& unread = answer.signaldata(0);
        EXPECT_EQ("TVK", unread.signalkey().domain());
        EXPECT_EQ(failed.signal, unread.signalkey().signalid());
        EXPECT_TRUE(Served(unread).empty()) << "values of a range whose read failed";
        ExpectSameRecords(stored[failed.other], Served(answer.signaldata(1)), failed.other);
        gui.Status();
        const std::string cause = "read " + folder.Path("data/" + measurement + "/" + failed.file) + ": Input/output error";
        EXPECT_TRUE(gui.WasTold("TVK:" + std::string(failed.signal) + " asked for steps 0 to " +
                                std::to_string(steps - 1) + " cannot be read and are sent without values: " + cause))
            << gui.NotificationText();

        // The same connection serves the next request, with the values the files hold.
        const pb::ResponseSignalData next = AskWholeSignals(gui, {failed.signal, failed.other}, steps);
        EXPECT_EQ(2, next.signaldata_size());
        for (const pb::SignalData& data : next.signaldata())
            ExpectSameRecords(stored[data.signalkey().signalid()], Served(data), data.signalkey().signalid());
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
}
