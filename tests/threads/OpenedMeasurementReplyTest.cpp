// One reply of a connection is of one opened measurement, whatever the other connection opens meanwhile: the
// other connection's re-open comes at a chosen moment in the middle of a reply (before its second signal, its
// second event list, or right after the offline state's look at the core state), and every part of the reply
// must still come from the measurement open as the reply began, or the reply names none.
#include "GuiTestModel.h"

#include "threads/TVKUIThread.h"

#include "core/DataVectorBufferState.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

constexpr int kMeasurementA = 1;
constexpr int kMeasurementB = 2;
// The steps of the rings that an earlier request of the other connection loaded.
constexpr int kLoadedSteps = 10;
// How long a reply that is taken in the middle waits for the other connection's re-open to get through. A reply
// that holds the measurement keeps the re-open waiting until it is whole; one that does not lets it through at
// once.
constexpr std::chrono::milliseconds kReopenMoment{300};

// The value every signal of a step of the measurement holds: its number in the thousands, the step below.
double ValueOf(int measurement, int step)
{
    return measurement * 1000 + step;
}

int MeasurementOf(double value)
{
    return static_cast<int>(value) / 1000;
}

std::string EventTextOf(int measurement)
{
    return measurement == kMeasurementA ? "the event of measurement A" : "the event of measurement B";
}

// Two stored measurements, A and B, in the place of a folder's loaders: a loaded step of the one open holds
// ValueOf(it, step) in "km", "speed" and "DbgResCnt", and its event list one event of its own. A re-open takes the
// measurement alone as the data thread's close and open do: it empties the ring and opens the other.
class TwoStoredMeasurements : public GuiTestModel {
public:
    static constexpr int kStoredSteps = 60;

    void LoadDomainSignal(int domainIndex, int recordIndex, int handlerIndex) override
    {
        // The ring is moved to the step as for any load; the test writes what a loader would read.
        GuiTestModel::LoadDomainSignal(domainIndex, recordIndex, handlerIndex);
        const double value = ValueOf(m_open.load(), recordIndex);
        WriteValue<double>(recordIndex, "km", 0, value);
        WriteValue<double>(recordIndex, "speed", 0, value);
        WriteValue<int16_t>(recordIndex, "DbgResCnt", 0, static_cast<int16_t>(value));
        CDataVectorBufferState* state = MainBuffer().GetState();
        if (state->GetFrom(0) < 0 || recordIndex < state->GetFrom(0))
            state->SetAllFrom(recordIndex);
        if (recordIndex > state->GetTo(0))
            state->SetAllTo(recordIndex);
    }
    int GetDomainRecordCount(int domainIndex) override { return domainIndex == 0 ? kStoredSteps : -1; }

    // Runs once, right after the next look at the core state has been taken.
    SystemState GetState() override
    {
        const SystemState state = GuiTestModel::GetState();
        if (std::function<void()> afterStateRead = std::exchange(m_afterStateRead, nullptr))
            afterStateRead();
        return state;
    }
    void AfterTheNextStateRead(std::function<void()> action) { m_afterStateRead = std::move(action); }

    void Open(int measurement)
    {
        COpenedMeasurementAccess::CExclusive alone(OpenedMeasurement());
        alone.SetOpen(false);
        MainBuffer().Reset();
        MainBuffer().GetState()->Clear();
        GetEventBuffer()->Reset();
        m_open = measurement;
        InsertEventXML("<Event><Symbol>Note</Symbol><Description>" + EventTextOf(measurement) +
                           "</Description><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility><Using>0"
                           "</Using></Event>",
                       GetEventBuffer());
        alone.SetOpen(true);
        // The other connection read the first steps once the measurement was open.
        for (int step = 0; step < kLoadedSteps; ++step)
            LoadDomainSignal(0, step, -1);
    }
    void Reopen() { Open(m_open == kMeasurementA ? kMeasurementB : kMeasurementA); }

    // The data thread's close (the loaders let go, the folder named no longer), then the other connection's
    // next open naming its folder before the data thread opens it.
    void CloseAndName(const std::string& next)
    {
        {
            COpenedMeasurementAccess::CExclusive alone(OpenedMeasurement());
            alone.SetOpen(false);
            SetMeasurementDir("");
        }
        if (!next.empty())
            SetMeasurementDir(next);
    }

private:
    std::atomic<int> m_open{kMeasurementA};
    std::function<void()> m_afterStateRead;
};

// A connection at which something happens before the second entry of a reply: its second signal, its second
// custom-data key.
class ConnectionTakenMidReply : public CTVKUIThread {
public:
    explicit ConnectionTakenMidReply(CDataModel* model) : CTVKUIThread(Poco::Net::StreamSocket(), model) {}

    void BeforeTheSecondEntry(std::function<void()> action)
    {
        m_entries = 0;
        m_beforeSecond = std::move(action);
    }
    void GetSignalData(pb::SignalData& data, S_SignalTable& table, int index, int first, int last,
                       bool advance) override
    {
        Enter();
        CTVKUIThread::GetSignalData(data, table, index, first, last, advance);
    }
    void ProcessMetaData(const std::string& key, std::string& value) override
    {
        Enter();
        CTVKUIThread::ProcessMetaData(key, value);
    }

private:
    void Enter()
    {
        if (++m_entries == 2 && m_beforeSecond)
            std::exchange(m_beforeSecond, nullptr)();
    }

    int m_entries = 0;
    std::function<void()> m_beforeSecond;
};

pb::SignalKey Key(const std::string& signal)
{
    pb::SignalKey key;
    key.set_domain("TVK");
    key.set_signalid(signal);
    return key;
}

// An evaluation core in its own data folder with measurement A open, B stored beside it.
struct MeasurementAOpen {
    MeasurementAOpen()
    {
        model.SetRunMode(EVAL);
        model.SetRootDir(folder.Root());
        model.Init();
        model.ChangeState(SystemState::HwStandBy);
        model.GetState();
        folderA = StoredFolder("TVK_160519103122");
        folderB = StoredFolder("TVK_160519103123");
        model.SetMeasurementDir(folderA);
        model.ChangeState(SystemState::Prepare);
        // Without observers, the open and its follow-up become current at the next looks.
        for (int look = 0; look < 4; ++look)
            model.GetState();
        model.Open(kMeasurementA);
    }

    std::string StoredFolder(const std::string& name)
    {
        const std::string path = folder.Root() + "/data/" + name;
        Poco::File(path).createDirectories();
        std::ofstream(path + "/header.xml") << "<Measurement/>";
        return model.FindStoredMeasurement(path);
    }

    DataFolder folder;
    TwoStoredMeasurements model;
    std::string folderA;
    std::string folderB;
};

class OpenedMeasurementReplyTest : public ::testing::Test {
protected:
    OpenedMeasurementReplyTest() : model(world.model), connection(&world.model) {}
    ~OpenedMeasurementReplyTest() override
    {
        if (reopen.valid())
            reopen.get();
    }

    // The other connection's re-open, on a thread of its own as the data thread's; the reply goes on once it got
    // through, or after a moment where the reply keeps it waiting.
    void ReopenMeanwhile()
    {
        reopen = std::async(std::launch::async, [this] { model.Reopen(); });
        reopen.wait_for(kReopenMoment);
    }
    void ReopenBeforeTheSecondEntry()
    {
        connection.BeforeTheSecondEntry([this] { ReopenMeanwhile(); });
    }

    void BindRanges(const std::vector<std::string>& signals)
    {
        pb::RequestBufferedSignalRanges request;
        for (const std::string& signal : signals)
            request.add_signalkeys()->CopyFrom(Key(signal));
        pb::ResponseBufferedSignalDataRanges response;
        connection.ResponseBufferedSignalDataRange(request, response);
        ASSERT_EQ(static_cast<int>(signals.size()), response.signaldataranges_size());
    }

    // km, speed, km, speed ... of steps 0 to the last stored, in one request.
    pb::ResponseSignalData RangesOfPairs(int pairs)
    {
        pb::RequestSignalData request;
        for (int i = 0; i < 2 * pairs; ++i) {
            pb::SignalDataRange* range = request.add_signaldataranges();
            range->mutable_signalkey()->CopyFrom(Key(i % 2 == 0 ? "km" : "speed"));
            range->set_startindex(0);
            range->set_stopindex(TwoStoredMeasurements::kStoredSteps - 1);
        }
        pb::ResponseSignalData response;
        connection.ResponseSignalData(request, response);
        return response;
    }

    // The measurements whose values the entries hold, entry by entry, each in the order of its values.
    static std::vector<int> MeasurementsOf(const google::protobuf::RepeatedPtrField<pb::SignalData>& entries,
                                           int valuesEach)
    {
        std::vector<int> measurements;
        for (const pb::SignalData& entry : entries) {
            EXPECT_EQ(valuesEach, entry.yvalues_size()) << entry.signalkey().signalid();
            for (double value : entry.yvalues())
                measurements.push_back(MeasurementOf(value));
        }
        return measurements;
    }

    std::string EventList()
    {
        pb::RequestCustomData request;
        request.add_keys("events");
        request.add_keys("events");
        pb::ResponseCustomData response;
        connection.FillCustomData(response, request);
        EXPECT_EQ(2, response.data_size());
        std::string lists;
        for (const pb::KeyValue& entry : response.data())
            lists += entry.value();
        return lists;
    }

    MeasurementAOpen world;
    TwoStoredMeasurements& model;
    ConnectionTakenMidReply connection;
    std::future<void> reopen;
};

}  // namespace

// The other connection re-opens between the first range and the second: every range comes from A, and the next
// request, after the re-open, from B.
TEST_F(OpenedMeasurementReplyTest, EveryRangeOfOneSignalReplyComesFromTheMeasurementOpenAsItBegan)
{
    constexpr int kPairs = 15;
    BindRanges({"km", "speed"});
    ReopenBeforeTheSecondEntry();
    const pb::ResponseSignalData taken = RangesOfPairs(kPairs);
    ASSERT_EQ(2 * kPairs, taken.signaldata_size());
    EXPECT_EQ(std::vector<int>(2 * kPairs * TwoStoredMeasurements::kStoredSteps, kMeasurementA),
              MeasurementsOf(taken.signaldata(), TwoStoredMeasurements::kStoredSteps))
        << "a range of the reply from the measurement the other connection opened in the middle of it";

    reopen.get();
    const pb::ResponseSignalData next = RangesOfPairs(1);
    EXPECT_EQ(std::vector<int>(2 * TwoStoredMeasurements::kStoredSteps, kMeasurementB),
              MeasurementsOf(next.signaldata(), TwoStoredMeasurements::kStoredSteps));
}

// A poll of the steps the rings hold: every signal of it from the measurement open as it began.
TEST_F(OpenedMeasurementReplyTest, EverySignalOfOnePollComesFromTheMeasurementOpenAsItBegan)
{
    pb::CommandSetRequestedSignals command;
    for (const char* signal : {"speed", "DbgResCnt"})
        command.add_signals()->mutable_signalkey()->CopyFrom(Key(signal));
    pb::ResponseSetRequestedSignals registered;
    connection.SetRequestedSignals(command, registered);
    ASSERT_EQ(0, registered.nonexistentsignals_size());
    ReopenBeforeTheSecondEntry();
    pb::ResponseNewSignalData poll;
    connection.ResponseNewSignalData(poll);
    ASSERT_EQ(2, poll.signaldata_size());
    EXPECT_EQ(std::vector<int>(2 * kLoadedSteps, kMeasurementA), MeasurementsOf(poll.signaldata(), kLoadedSteps))
        << "a signal of the poll from the measurement the other connection opened in the middle of it";
}

// Custom data asking for the event list twice: both lists of the measurement open as the reply began.
TEST_F(OpenedMeasurementReplyTest, EveryEventListOfOneReplyIsOfTheMeasurementOpenAsItBegan)
{
    ReopenBeforeTheSecondEntry();
    const std::string lists = EventList();
    EXPECT_NE(std::string::npos, lists.find(EventTextOf(kMeasurementA)));
    EXPECT_EQ(std::string::npos, lists.find(EventTextOf(kMeasurementB)))
        << "an event list of the reply from the measurement the other connection opened in the middle of it";
}

// The offline state names the opened measurement: never the data folder a close leaves, nor the folder the other
// connection names for its next open before it is open.
TEST_F(OpenedMeasurementReplyTest, TheOfflineStateNamesOnlyTheMeasurementOpen)
{
    struct Case {
        const char* legend;
        bool namesTheNext;
    };
    for (const Case& c : {Case{"the close of a re-open", false}, Case{"the next open named", true}}) {
        SCOPED_TRACE(c.legend);
        model.SetMeasurementDir(world.folderA);
        model.Open(kMeasurementA);
        pb::ResponseOfflineState before;
        connection.FillOfflineState(before);
        ASSERT_EQ(world.folderA, before.openedmeasurement());

        model.AfterTheNextStateRead([&] { model.CloseAndName(c.namesTheNext ? world.folderB : std::string()); });
        pb::ResponseOfflineState taken;
        connection.FillOfflineState(taken);
        EXPECT_FALSE(taken.has_openedmeasurement()) << taken.openedmeasurement();
    }
}
