// The real program on the shipped data folder: an evaluation serves a channel's signal through the calibration
// that the measurement's header.xml records, and header.xml records the calibration the run measured with, none
// for a channel the run measured raw. The evaluation's own configuration gives each channel another calibration:
// the evaluation core serves the signal as the run stored it all the same, also after a batch replay.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/MeasuredMoment.h"
#include "support/RealCore.h"
#include "support/StoredValues.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace realcore;

namespace {

const char* const kPlinthFile = "Channel_TVK_BRX01_ad_009.dat";

// The evaluation's own configuration gives the card's analogue input ad 9 (pPlinthTopLeft) k 2.
void GiveTheEvaluationAPlinthPair(const CoreDataFolder& folder)
{
    folder.ReplaceInConfig("<IrcPosition>", "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">9"
                                            "</ChanNum><k>2</k><q>0</q></Channel>\n                <IrcPosition>",
                           "postprocess");
}

std::string MeasuredFolder(const CoreDataFolder& folder)
{
    const MeasuredMoment moment = MeasureAMoment(folder);
    EXPECT_FALSE(moment.measurementFolder.empty()) << moment.coreOutput;
    return moment.measurementFolder;
}

// Opens the measurement in an evaluation core and expects each step of the signal served as the channel file
// stores its raw value, times runK.
void ExpectEvaluatedAsStored(const CoreDataFolder& folder, const std::string& measurementFolder,
                             const std::string& channelFile, const std::string& signal, double runK)
{
    ASSERT_FALSE(measurementFolder.empty());
    const std::vector<ServedRecord> raw = StoredValues::ReadDataFile(measurementFolder + "/" + channelFile);
    ASSERT_GE(raw.size(), 2u);
    // A calibration that made other values of them would show: not every raw value is 0.
    ASSERT_TRUE(std::any_of(raw.begin(), raw.end(), [](const ServedRecord& r) { return r.values.at(0) != 0.0; }));

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(Poco::Path(measurementFolder).getFileName());
    const int steps = OpenedSteps(gui);
    ASSERT_GE(steps, 1);
    ASSERT_LE(static_cast<std::size_t>(steps), raw.size());
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = TrackSignalKey(signal);
    range->set_startindex(0);
    range->set_stopindex(steps - 1);
    const auto answer = gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request,
                                                                 pb::mc_ResponseSignalData);
    ServedRecords served;
    for (const pb::SignalData& data : answer.signaldata())
        AddServedRecords(data, served);
    ASSERT_EQ(static_cast<std::size_t>(steps), served.size()) << core.Output();
    for (std::size_t step = 0; step < served.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(1u, served[static_cast<int64_t>(step)].values.size());
        EXPECT_DOUBLE_EQ(raw[step].values[0] * runK, served[static_cast<int64_t>(step)].values[0]);
    }
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

}  // namespace

// The measurement's configuration lists the wheel encoder irc 0 (lnr) a second time, of mode None, which leaves the
// channel the pair of its first entry (k 0.004); the evaluation's own configuration gives it k 0.0032. The
// evaluation core serves lnr as the run stored it: each stored count times 0.004.
TEST(CoreRecordedCalibrationTest, AChannelListedOfModeKQThenNoneIsEvaluatedAsTheRunStoredIt)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("<IrcPosition>", "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"None\">0"
                                            "</ChanNum></Channel>\n                <IrcPosition>");
    folder.ReplaceInConfig("<k>0.004</k>", "<k>0.0032</k>", "postprocess");  // the first pair listed: irc 0's
    ExpectEvaluatedAsStored(folder, MeasuredFolder(folder), "Channel_TVK_BRX01_irc_000.dat", "lnr", 0.004);
}

// pPlinthTopLeft is made from the card's analogue input ad 9, which the measurement's configuration leaves of mode
// None: the run stores its raw values as the signal's. The evaluation core serves them as they are, not twice them.
TEST(CoreRecordedCalibrationTest, AChannelTheRunMeasuredRawIsEvaluatedRaw)
{
    CoreDataFolder folder;
    GiveTheEvaluationAPlinthPair(folder);
    ExpectEvaluatedAsStored(folder, MeasuredFolder(folder), kPlinthFile, "pPlinthTopLeft", 1.0);
}

// A batch replay, which reads the folder with the evaluation's configuration too, converts ad 9 as the run did and
// rewrites header.xml recording it raw still: the evaluation after it serves the raw values.
TEST(CoreRecordedCalibrationTest, AChannelTheRunMeasuredRawStaysRawThroughAReplay)
{
    CoreDataFolder folder;
    GiveTheEvaluationAPlinthPair(folder);
    const std::string measured = MeasuredFolder(folder);
    ASSERT_FALSE(measured.empty());
    const BatchRun run = RunBatch(folder, {"/input:" + Poco::Path(measured).getFileName()});
    ASSERT_EQ(0, run.exitCode) << run.errors << run.output;
    const std::string header = CoreDataFolder::ReadText(measured + "/header.xml");
    EXPECT_NE(std::string::npos, header.find("<ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">9</ChanNum>"))
        << header;
    ExpectEvaluatedAsStored(folder, measured, kPlinthFile, "pPlinthTopLeft", 1.0);
}
