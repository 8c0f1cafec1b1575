// A whole measurement through the product's chain: the trolley model in the measurement mode with the
// shipped configuration, the data thread, the simulated card and both simulated cameras in threads of their
// own. Start, a few hundred step records, Stop: the measurement folder holds header.xml and the files of the
// stored signals and raw channels. The batch processor then replays the stored channels through its chain
// and writes the same signal values again.
//
// The device threads are paced against each other instead of against the wall clock: the card makes its
// next sample only once both cameras have stamped a profile with its latest encoder count and while the
// data thread is not far behind, and a camera grabs its next profile only once the card has moved on. So
// every domain finds its camera profiles and no ring laps its reader, however the threads are scheduled.

#include "TrolleyFixtures.h"
#include "TurnClock.h"

#include "app/MeasurementSummary.h"

#include "devices/TVKBrxThread.h"
#include "devices/VarnexData.h"
#include "devices/VarnexThread.h"
#include "model/Device.h"
#include "processing/DataThread.h"

#include "core/Clock.h"
#include "core/DataVectorBuffer.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/String.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace trolleytest;

namespace {

constexpr int kStepRecords = 300;
// 0.125 m per encoder pulse: two card samples per 0.25 m step.
constexpr int kSamplesPerStep = 2;
// How far the card may run ahead of the samples the data thread has turned into steps.
constexpr int kCardLeadSamples = 400;
// The card stops sampling here, so that every ring (1024 records; a camera stores one profile per card
// sample) stays within its first lap: the run then does not depend on how the resampler's scan of a camera
// ring interleaves with the camera overwriting its oldest record.
constexpr int kCardSampleLimit = 700;
// A long run laps every ring a few times and the step ring (400 records) more often.
constexpr int kLongRunCardSamples = 2 * 1200 + 1;
constexpr auto kFailureDeadline = std::chrono::seconds(120);

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kFailureDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

CDevice& DeviceOf(CTVKDataModel& model, const std::string& name)
{
    for (int i = 0; i < model.Devices.count; ++i)
        if (model.Devices.items[i]->GetName() == name)
            return *model.Devices.items[i];
    throw std::runtime_error("no device " + name);
}

// The encoder count stamped on a camera's newest profile; -1 while it has none.
int64_t NewestCameraCount(CDevice& camera)
{
    CDataVectorBuffer* ring = camera.GetBuffer(0);
    const CDataVector* record = ring->Get(ring->GetLast());
    if (record == nullptr)
        return -1;
    int64_t count = 0;
    std::memcpy(&count, record->GetDataAt(CVarnexData::kMarkOffset), sizeof(count));
    return count;
}

// Runs a thread object in a Poco thread and stops it when the scope ends.
template <typename TThread>
class Running {
public:
    Running(TThread& thread, const std::string& name) : m_thread(thread), m_runner(name) { m_runner.start(m_thread); }
    ~Running()
    {
        m_thread.RequestStop();
        m_runner.join();
    }

private:
    TThread& m_thread;
    Poco::Thread m_runner;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    EXPECT_NE(std::string::npos, text.find(from)) << from;
    Poco::replaceInPlace(text, from, to);
    return text;
}

// The shipped configuration with the GPS receiver off, cameras grabbing at the card's rate, long wheel
// pulses (few samples per step), no speed limit that such a fast simulated trolley would break, and little
// free disk space required.
std::string RunConfiguration()
{
    std::string cfg = ShippedCfgZav("measurement");
    cfg = Replaced(cfg, "Enabled=\"1\" DeviceType=\"GPS\"", "Enabled=\"0\" DeviceType=\"GPS\"");
    cfg = Replaced(cfg, "<Sampling domain=\"TIME\" Units=\"Hz\">100</Sampling>",
                   "<Sampling domain=\"TIME\" Units=\"Hz\">1000</Sampling>");
    cfg = Replaced(cfg, "<k>0.004</k>", "<k>0.125</k>");
    cfg = Replaced(cfg, "\"WarnSpeed\" Units=\"km/h\">5<", "\"WarnSpeed\" Units=\"km/h\">100000<");
    cfg = Replaced(cfg, "\"OverSpeed\" Units=\"km/h\">7.2<", "\"OverSpeed\" Units=\"km/h\">100000<");
    cfg = Replaced(cfg, "<InitSpace Units=\"MB\">500</InitSpace>", "<InitSpace Units=\"MB\">1</InitSpace>");
    cfg = Replaced(cfg, "<WarnSpace Units=\"MB\">200</WarnSpace>", "<WarnSpace Units=\"MB\">1</WarnSpace>");
    cfg = Replaced(cfg, "<LowSpace Units=\"MB\">100</LowSpace>", "<LowSpace Units=\"MB\">1</LowSpace>");
    return cfg;
}

}  // namespace

// Not in the anonymous namespace: the test classes derive from it in a unity build.
namespace trolleytest {

class TrolleyMeasurementRun : public ::testing::Test {
protected:
    // The error lines logged so far, for the report of a run that left its state.
    std::string Errors() const
    {
        std::string text;
        for (const auto& line : log.Lines())
            if (line.first <= Poco::Message::PRIO_ERROR)
                text += line.second + "\n";
        return text;
    }
    // What the operator does while a run measures, called again and again with the steps made so far.
    using Operator = std::function<void(CTVKDataModel& model, int steps)>;

    // A measurement of the product chain with the simulated devices: HwStandBy, HwStart, Start, steps until
    // the card has made its samples (cardSamples) and the data thread has turned them all into steps, Stop,
    // Quit. The model and its threads are gone when it returns. eventRingRecords > 0: the model's event rings
    // hold that many events.
    void Record(std::string& measurementPath, int cardSamples = kCardSampleLimit, const Operator& during = nullptr,
                int eventRingRecords = 0);
    // The batch processor's replay of the measurement through its chain, as its console starts it; eventRingRecords
    // as Record takes it.
    void ReplayInBatch(const std::string& measurementPath, int eventRingRecords = 0);
    // The stored values of a signal, without the head of its file.
    std::string StoredValues(const std::string& measurementPath, const std::string& symbol) const
    {
        const std::string text = ReadText(measurementPath + "/Signal_" + symbol + ".dat");
        return text.size() > kHeadBytes ? text.substr(kHeadBytes) : std::string();
    }

    static constexpr size_t kHeadBytes = 8192;
    LogCapture log{"ZavLogger"};
    DataFolder folder;
};

void TrolleyMeasurementRun::Record(std::string& measurementPath, int cardSamples, const Operator& during,
                                   int eventRingRecords)
{
    folder.Write("measurement/cfg_zav.xml", RunConfiguration());
    // On the heap: the thread checker forgets a mutex only when its memory is freed, and a model on the stack would
    // leave its mutexes where a later model of the test (the summary's) puts others.
    const auto owned = std::make_unique<CTVKDataModel>();
    CTVKDataModel& model = *owned;
    if (eventRingRecords > 0)
        model.SetEventRingRecordsForTests(eventRingRecords);
    PrepareModel(model, MEAS, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));

    CDevice& card = DeviceOf(model, "BRX01");
    CDevice& right = DeviceOf(model, "VNX01");
    CDevice& left = DeviceOf(model, "VNX02");
    CDataVectorBuffer* steps = model.Domains.items[0]->GetDataBuffer();
    const auto stepsMade = [&] { return steps->GetLast() + 1; };
    TurnClock cardClock(model.GetSystemState(), [&] {
        const int64_t count = model.GetIrcCount();
        const bool camerasCaughtUp = NewestCameraCount(right) >= count && NewestCameraCount(left) >= count;
        const int newestSample = card.GetBuffer(0)->GetLast();
        const bool dataThreadClose = newestSample < kSamplesPerStep * (stepsMade() + 1) + kCardLeadSamples;
        return camerasCaughtUp && dataThreadClose && newestSample + 1 < cardSamples;
    });
    TurnClock rightClock(model.GetSystemState(), [&] { return model.GetIrcCount() > NewestCameraCount(right); });
    TurnClock leftClock(model.GetSystemState(), [&] { return model.GetIrcCount() > NewestCameraCount(left); });

    CDataThread dataThread;
    dataThread.Attach(&model);
    CTVKBrxThread cardThread;
    cardClock.Pace(cardThread);
    cardThread.Init(&model, &card, 0);
    CVarnexThread rightThread;
    rightClock.Pace(rightThread);
    rightThread.Init(&model, &right, 1);
    CVarnexThread leftThread;
    leftClock.Pace(leftThread);
    leftThread.Init(&model, &left, 2);

    const auto reach = [&](SystemState request, SystemState settled) {
        if (!model.ChangeState(request))
            return false;
        return WaitUntil([&] { return model.GetState() == settled || model.GetState() == SystemState::Error; }) &&
               model.GetState() == settled;
    };
    {
        Running<CDataThread> data(dataThread, "Data");
        Running<CTVKBrxThread> cardRunner(cardThread, "BRX01");
        Running<CVarnexThread> rightRunner(rightThread, "VNX01");
        Running<CVarnexThread> leftRunner(leftThread, "VNX02");

        ASSERT_TRUE(reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_TRUE(reach(SystemState::Start, SystemState::Measure));
        // The sample that crosses a step's end completes it: the last sample's half-open step stays open.
        const int stepsOfTheTrack = (cardSamples - 1) / kSamplesPerStep;
        ASSERT_TRUE(WaitUntil([&] {
            if (during)
                during(model, stepsMade());
            return stepsMade() >= stepsOfTheTrack || model.GetState() != SystemState::Measure;
        }));
        ASSERT_EQ(SystemState::Measure, model.GetState()) << Errors();
        ASSERT_TRUE(reach(SystemState::Stop, SystemState::Idle));
        measurementPath = model.GetVariableText("LastMeasurementPath");
        ASSERT_TRUE(reach(SystemState::Quit, SystemState::Quit));
    }

}

void TrolleyMeasurementRun::ReplayInBatch(const std::string& measurementPath, int eventRingRecords)
{
    const auto owned = std::make_unique<CTVKDataModel>();
    CTVKDataModel& model = *owned;
    if (eventRingRecords > 0)
        model.SetEventRingRecordsForTests(eventRingRecords);
    PrepareModel(model, PROC, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    CDataThread dataThread;
    dataThread.Attach(&model);
    Running<CDataThread> data(dataThread, "Data");
    ASSERT_TRUE(model.ChangeState(SystemState::HwStandBy));
    ASSERT_TRUE(WaitUntil([&] { return model.GetState() == SystemState::HwStandBy; }));
    // What the batch processor's console does with the measurement named on the command line.
    model.SetMeasurementDir(measurementPath);
    ASSERT_TRUE(model.ChangeState(SystemState::RecalculateStart));
    // The replay requests RecalculateStop at the end of the files; the core returns to HwStandBy.
    ASSERT_TRUE(WaitUntil([&] {
        const SystemState state = model.GetState();
        return (state == SystemState::HwStandBy && model.GetRequestedState() == SystemState::HwStandBy) ||
               state == SystemState::Error || state == SystemState::ErrorFatal;
    }));
    ASSERT_EQ(SystemState::HwStandBy, model.GetState()) << Errors();
    ASSERT_TRUE(model.ChangeState(SystemState::Quit));
    ASSERT_TRUE(WaitUntil([&] { return model.GetState() == SystemState::Quit; }));
}

}  // namespace trolleytest

TEST_F(TrolleyMeasurementRun, StartStepsStopLeavesTheMeasurementOnDisk)
{
    std::string measurementPath;
    ASSERT_NO_FATAL_FAILURE(Record(measurementPath));
    ASSERT_FALSE(measurementPath.empty());
    EXPECT_EQ(0u, measurementPath.rfind(folder.Root(), 0)) << measurementPath;
    EXPECT_TRUE(Poco::File(measurementPath + "/header.xml").exists()) << measurementPath;
    for (const char* signal : {"ln", "km", "PowerGauge", "PlinthCant", "VK"}) {
        const Poco::File file(measurementPath + "/Signal_" + signal + ".dat");
        ASSERT_TRUE(file.exists()) << file.path();
        // The 8192-byte head, then one 8-byte value per step.
        EXPECT_GE(file.getSize(), kHeadBytes + 8u * kStepRecords) << file.path();
    }
    // The track position steps by the domain, 0.25 m, from record to record.
    const std::string track = ReadText(measurementPath + "/Signal_ln.dat");
    ASSERT_GE(track.size(), kHeadBytes + 8u * kStepRecords);
    double previous = 0.0;
    for (int record = 0; record < kStepRecords; ++record) {
        double position = 0.0;
        std::memcpy(&position, track.data() + kHeadBytes + 8 * record, sizeof(position));
        if (record > 0) {
            ASSERT_NEAR(0.25, position - previous, 1e-9) << record;
        }
        previous = position;
    }
    const std::string header = ReadText(measurementPath + "/header.xml");
    EXPECT_NE(std::string::npos, header.find("<ResamplingSignal")) << header.substr(0, 2000);
    // The raw channels a later re-processing replays.
    for (const char* channel : {"BRX01_irc_000", "BRX01_irc_001", "BRX01_ad_011", "VNX01_prf_000", "VNX02_prf_000"})
        EXPECT_TRUE(Poco::File(measurementPath + "/Channel_TVK_" + channel + ".dat").exists()) << channel;
}

TEST_F(TrolleyMeasurementRun, BatchProcessingReplaysTheMeasurementIntoTheSameValues)
{
    std::string measurementPath;
    ASSERT_NO_FATAL_FAILURE(Record(measurementPath));
    const char* const symbols[] = {"ln", "km", "PowerGauge", "PlinthCant"};
    std::vector<std::string> recorded;
    for (const char* symbol : symbols) {
        recorded.push_back(StoredValues(measurementPath, symbol));
        // The replay reads the raw channels only; the signal files it must write anew.
        Poco::File(measurementPath + "/Signal_" + symbol + ".dat").remove();
    }

    ASSERT_NO_FATAL_FAILURE(ReplayInBatch(measurementPath));
    for (size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(symbols[i]);
        EXPECT_GE(recorded[i].size(), 8u * kStepRecords);
        EXPECT_EQ(recorded[i], StoredValues(measurementPath, symbols[i]));
    }
    EXPECT_NE(std::string::npos, ReadText(measurementPath + "/header.xml").find("<ProcSW"));
}


TEST_F(TrolleyMeasurementRun, ALongRunStoresOneStepPerQuarterMetreOfSimulatedTrack)
{
    std::string measurementPath;
    ASSERT_NO_FATAL_FAILURE(Record(measurementPath, kLongRunCardSamples));
    EXPECT_EQ("", Errors());
    // The simulated wheels counted one pulse of 0.125 m per card sample, from 0.
    const double track = (kLongRunCardSamples - 1) * 0.125;
    const std::string stored = StoredValues(measurementPath, "ln");
    ASSERT_EQ(0u, stored.size() % 8);
    const size_t steps = stored.size() / 8;
    EXPECT_EQ(static_cast<size_t>(track / 0.25), steps) << "one stored step per 0.25 m of " << track << " m";
    ASSERT_GT(steps, 1000u);
    for (size_t step = 0; step < steps; ++step) {
        double position = 0.0;
        std::memcpy(&position, stored.data() + 8 * step, sizeof(position));
        ASSERT_DOUBLE_EQ(0.25 * static_cast<double>(step), position) << "step " << step;
    }

    // The run command's closing summary reads the same back through the evaluation chain's loaders.
    const MeasurementSummary summary = MeasurementSummary::Read(folder.Root(), measurementPath);
    EXPECT_EQ(static_cast<int>(steps), summary.steps);
    EXPECT_DOUBLE_EQ(0.25 * static_cast<double>(steps - 1), summary.trackMetres);
    const auto trackFile = std::find_if(summary.records.begin(), summary.records.end(),
                                        [](const auto& stream) { return stream.first == "Signal_ln.dat"; });
    ASSERT_NE(summary.records.end(), trackFile);
    EXPECT_EQ(static_cast<int>(steps), trackFile->second);
    EXPECT_NE(std::string::npos, summary.Text().find(std::to_string(steps) + " steps")) << summary.Text();
}

// A run stores more of the operator's events than its event rings hold: a ring takes a new event once the one it would
// give away is stored. A batch replay with rings of the same size gives back every one of them, at the step and
// Distance and in the order the run stored them, whatever the count. Rings of 16 events stand in for the product's
// 100,000, a Note sent every 8 steps over a run that laps the ring of steps three times.
TEST_F(TrolleyMeasurementRun, AReplayGivesBackEveryEventOfARunThatStoredMoreThanItsEventRingsHold)
{
    constexpr int kRingEvents = 16;
    std::string measurementPath;
    int accepted = 0;
    int sentAt = -1;
    const Operator sendNotes = [&](CTVKDataModel& model, int steps) {
        if (steps / 8 == sentAt)
            return;
        sentAt = steps / 8;
        try {
            model.InsertGuiEventXML("<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>note " +
                                    std::to_string(sentAt) +
                                    "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>");
            ++accepted;
        } catch (const Poco::Exception&) {
            // refused while the rings hold as many events not stored yet as they have records
        }
    };
    ASSERT_NO_FATAL_FAILURE(Record(measurementPath, kLongRunCardSamples, sendNotes, kRingEvents));
    EXPECT_EQ("", Errors());
    const auto eventList = [&] {
        const std::string text = ReadText(measurementPath + "/events.xml");
        const std::size_t list = text.find("<EventList>");
        return list == std::string::npos ? std::string() : text.substr(list);
    };
    const std::string run = eventList();
    int notes = 0;
    for (std::size_t at = run.find(">Note</Symbol>"); at != std::string::npos;
         at = run.find(">Note</Symbol>", at + 1))
        ++notes;
    EXPECT_EQ(accepted, notes) << "every Note the run accepted is stored";
    ASSERT_GT(notes, 2 * kRingEvents);

    ASSERT_NO_FATAL_FAILURE(ReplayInBatch(measurementPath, kRingEvents));
    EXPECT_EQ("", Errors());
    EXPECT_EQ(run, eventList()) << "the replay stores every event where the run did, in its order";
}
