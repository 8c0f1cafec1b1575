// The real program on the shipped data folder: an evaluation serves a channel's signal through the calibration
// that the measurement's header.xml records, and header.xml records the calibration the run measured with, none
// for a channel the run measured raw. The evaluation's own configuration gives each channel another calibration:
// the evaluation core serves the signal as the run stored it all the same, also after a batch replay, and a channel
// header.xml does not list raw. A live run converts as the core's own configuration says, whatever a Preview or a
// re-evaluation of a measurement made with another calibration gave the channels before it.
#include "support/BatchRun.h"
#include "support/GuiRequests.h"
#include "support/MeasuredMoment.h"
#include "support/ReEvaluation.h"
#include "support/RealCore.h"
#include "support/StoredValues.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace realcore;

namespace {

const char* const kPlinthFile = "Channel_TVK_BRX01_ad_009.dat";
const char* const kIrcPosition = "<IrcPosition>";

// The card's analogue input ad 9 (pPlinthTopLeft), of mode KQ with that k, before the calibration entry's
// IrcPosition.
std::string PlinthPair(const std::string& k)
{
    return "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">9</ChanNum><k>" + k +
           "</k><q>0</q></Channel>\n                " + kIrcPosition;
}

// The evaluation's own configuration gives ad 9 k 2.
void GiveTheEvaluationAPlinthPair(const CoreDataFolder& folder)
{
    folder.ReplaceInConfig(kIrcPosition, PlinthPair("2"), "postprocess");
}

std::string MeasuredFolder(const CoreDataFolder& folder)
{
    const MeasuredMoment moment = MeasureAMoment(folder);
    EXPECT_FALSE(moment.measurementFolder.empty()) << moment.coreOutput;
    return moment.measurementFolder;
}

// A measurement made while the measurement configuration gave ad 9 k 5: its header.xml records the pair, and its
// signal VK (ad 9's) holds five times the raw values. The configuration is as shipped again afterwards.
std::string MeasuredWithAPlinthPair(const CoreDataFolder& folder)
{
    folder.ReplaceInConfig(kIrcPosition, PlinthPair("5"));
    const std::string measured = MeasuredFolder(folder);
    folder.ReplaceInConfig(PlinthPair("5"), kIrcPosition);
    return measured;
}

// The <Channel> element of ad 9 in a header.xml; empty when it lists none.
std::string PlinthChannelElement(const std::string& header)
{
    static const std::regex element("<Channel>\\s*<ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"[^\"]*\">9"
                                    "</ChanNum>[\\s\\S]*?</Channel>");
    std::smatch found;
    return std::regex_search(header, found, element) ? found.str() : "";
}

// The first value of each stored record of a data file.
std::vector<double> StoredFirstValues(const std::string& file)
{
    std::vector<double> values;
    for (const ServedRecord& record : StoredValues::ReadDataFile(file))
        values.push_back(record.values.at(0));
    return values;
}

// A live run of the core's and what its folder stores of ad 9: the signal VK, the channel's raw values and the
// channel's element in header.xml.
struct LiveRun {
    std::vector<double> vk;
    std::vector<double> raw;
    std::string recorded;
};

LiveRun MeasureLive(GuiOperator& gui, const CoreDataFolder& folder)
{
    const std::chrono::milliseconds time(2500);
    gui.MeasureFor(time, StepsOfAMoment(time));
    const std::string measured = folder.Measurements().back();
    return {StoredFirstValues(measured + "/Signal_VK.dat"), StoredFirstValues(measured + "/" + kPlinthFile),
            PlinthChannelElement(CoreDataFolder::ReadText(measured + "/header.xml"))};
}

// Two live runs of one measurement core on the shipped configuration, which leaves ad 9 raw, with whatever the
// operator does between them: the second stores VK as the first, its raw values themselves, and header.xml records
// ad 9 as the first's does.
void ExpectLiveRunsAlikeAround(const std::function<void(GuiOperator&, const std::string&)>& between)
{
    CoreDataFolder folder;
    const std::string paired = MeasuredWithAPlinthPair(folder);
    ASSERT_FALSE(paired.empty());
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    const LiveRun first = MeasureLive(gui, folder);
    between(gui, paired);
    const LiveRun second = MeasureLive(gui, folder);
    EXPECT_EQ(0, gui.Quit()) << core.Output();

    ASSERT_NE("", first.recorded);
    EXPECT_EQ(first.recorded, second.recorded);
    for (const LiveRun* run : {&first, &second}) {
        SCOPED_TRACE(run == &first ? "the first run" : "the second run");
        ASSERT_GE(run->vk.size(), 2u);
        EXPECT_EQ(run->raw, run->vk);
    }
    const auto common = static_cast<std::ptrdiff_t>(std::min(first.vk.size(), second.vk.size()));
    EXPECT_EQ(std::vector<double>(first.vk.begin(), first.vk.begin() + common),
              std::vector<double>(second.vk.begin(), second.vk.begin() + common));
}

std::string NameOf(const std::string& measurement)
{
    return Poco::Path(measurement).getFileName();
}

// Opens the measurement in an evaluation core (after the measurements of openedBefore, in turn) and expects each
// step of the signal served as the channel file stores its raw value, times runK.
void ExpectEvaluatedAsStored(const CoreDataFolder& folder, const std::string& measurementFolder,
                             const std::string& channelFile, const std::string& signal, double runK,
                             const std::vector<std::string>& openedBefore = {})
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
    for (const std::string& before : openedBefore) {
        gui.OpenMeasurement(NameOf(before));
        ASSERT_GE(OpenedSteps(gui), 1) << before;
    }
    gui.OpenMeasurement(NameOf(measurementFolder));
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

// A measurement whose header.xml does not list ad 9 converted it with nothing: the evaluation core serves its raw
// values, neither with the pair its own configuration gives ad 9 (k 2) nor with the pair of a measurement opened
// before (k 5).
TEST(CoreRecordedCalibrationTest, AChannelTheHeaderDoesNotListIsEvaluatedRaw)
{
    CoreDataFolder folder;
    GiveTheEvaluationAPlinthPair(folder);
    const std::string paired = MeasuredWithAPlinthPair(folder);
    const std::string unlisted = MeasuredFolder(folder);
    ASSERT_FALSE(paired.empty());
    ASSERT_FALSE(unlisted.empty());
    const std::string header = CoreDataFolder::ReadText(unlisted + "/header.xml");
    const std::string element = PlinthChannelElement(header);
    ASSERT_NE("", element) << header;
    CoreDataFolder::WriteText(unlisted + "/header.xml", header.substr(0, header.find(element)) +
                                                            header.substr(header.find(element) + element.size()));
    ExpectEvaluatedAsStored(folder, paired, kPlinthFile, "pPlinthTopLeft", 5.0);
    ExpectEvaluatedAsStored(folder, unlisted, kPlinthFile, "pPlinthTopLeft", 1.0);
    ExpectEvaluatedAsStored(folder, unlisted, kPlinthFile, "pPlinthTopLeft", 1.0, {paired});
}

// The operator previews a measurement made with ad 9 k 5 between two live runs, and goes back to live work with the
// empty open: the run after it converts ad 9 as the core's own configuration says, as the run before it did.
TEST(CoreRecordedCalibrationTest, ALiveRunAfterAPreviewConvertsAsTheCoresOwnConfigurationSays)
{
    ExpectLiveRunsAlikeAround([](GuiOperator& gui, const std::string& paired) {
        gui.OpenMeasurement(NameOf(paired));
        ASSERT_GE(OpenedSteps(gui), 1);
        gui.OpenMeasurement("");
        ASSERT_TRUE(gui.WaitForState("HWUp"));
    });
}

// The same around a re-evaluation of that measurement, which replays it with its own pair.
TEST(CoreRecordedCalibrationTest, ALiveRunAfterAReEvaluationConvertsAsTheCoresOwnConfigurationSays)
{
    ExpectLiveRunsAlikeAround([](GuiOperator& gui, const std::string& paired) { ReEvaluateWhole(gui, paired); });
}
