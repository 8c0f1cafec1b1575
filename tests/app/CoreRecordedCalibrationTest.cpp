// The real program on the shipped data folder: an evaluation serves a channel's signal through the calibration
// that the measurement's header.xml records, and header.xml records the calibration the run measured with. The
// measurement's configuration lists the wheel encoder irc 0 (lnr) a second time, of mode None, which leaves the
// channel the pair of its first entry (k 0.004); the evaluation's own configuration gives it k 0.0032. The
// evaluation core serves lnr as the run stored it: each stored count times 0.004.
#include "support/GuiRequests.h"
#include "support/MeasuredMoment.h"
#include "support/RealCore.h"
#include "support/StoredValues.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace realcore;

TEST(CoreRecordedCalibrationTest, AChannelListedOfModeKQThenNoneIsEvaluatedAsTheRunStoredIt)
{
    const double runK = 0.004;
    CoreDataFolder folder;
    folder.ReplaceInConfig("<IrcPosition>", "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"None\">0"
                                            "</ChanNum></Channel>\n                <IrcPosition>");
    folder.ReplaceInConfig("<k>0.004</k>", "<k>0.0032</k>", "postprocess");  // the first pair listed: irc 0's
    const MeasuredMoment moment = MeasureAMoment(folder);
    ASSERT_FALSE(moment.measurementFolder.empty()) << moment.coreOutput;
    const std::vector<ServedRecord> counts =
        StoredValues::ReadDataFile(moment.measurementFolder + "/Channel_TVK_BRX01_irc_000.dat");
    ASSERT_GE(counts.size(), 2u);

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(Poco::Path(moment.measurementFolder).getFileName());
    const int steps = OpenedSteps(gui);
    ASSERT_GE(steps, 1);
    ASSERT_LE(static_cast<std::size_t>(steps), counts.size());
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = TrackSignalKey("lnr");
    range->set_startindex(0);
    range->set_stopindex(steps - 1);
    const auto answer = gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request,
                                                                 pb::mc_ResponseSignalData);
    ServedRecords lnr;
    for (const pb::SignalData& data : answer.signaldata())
        AddServedRecords(data, lnr);
    ASSERT_EQ(static_cast<std::size_t>(steps), lnr.size()) << core.Output();
    for (std::size_t step = 0; step < lnr.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(1u, lnr[static_cast<int64_t>(step)].values.size());
        EXPECT_DOUBLE_EQ(counts[step].values[0] * runK, lnr[static_cast<int64_t>(step)].values[0]);
    }
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}
