// The trolley's card thread on a real data model with a stand-in for the data thread: against the fake card
// over a pseudo-terminal and over TCP through a whole measurement day, with the simulation function, and
// replaying a file written by its own raw dump; then the cutting of card records and the simulated records
// on their own.
#include "DeviceThreadRig.h"

#include "FakeCardFixture.h"

#include "BRX/BrxDevice.h"
#include "BRX/BrxExceptions.h"
#include "core/LogCapture.h"
#include "core/ZavException.h"
#include "devices/DeviceThreadMutex.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fstream>
#include <typeinfo>
#include <iterator>

using namespace threadtest;

namespace {

constexpr int kSampleBytes = 16 * 2 + 3 * 2 + 3;  // analogue, encoder and digital values of one card sample
constexpr int kComNumber = 6;
constexpr int kCardBaud = 115200;

uint16_t AnalogueValue(uint64_t n, int slot)
{
    return static_cast<uint16_t>(n * 7 + slot * 1000);
}
// The three encoder counters move forward, backward and slowly: they wrap their 16 bits at different times.
int64_t RightCount(uint64_t n)
{
    return static_cast<int64_t>(n) * 300;
}
int64_t LeftCount(uint64_t n)
{
    return -5 * static_cast<int64_t>(n);
}
int64_t GpsIndexCount(uint64_t n)
{
    return static_cast<int64_t>(n / 10);
}
uint8_t DigitalInputs(uint64_t n)
{
    return static_cast<uint8_t>(n * 3);
}

void PutCounter(Bytes& bytes, int64_t count)
{
    bytes.push_back(static_cast<uint8_t>(count & 0xFF));
    bytes.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
}

// Card record n as the card streams it: its length byte, the sample in the order of the multiplexer schema
// (analogue, encoder, digital in) and one trailing byte.
Bytes CardRecord(uint64_t n)
{
    Bytes record{static_cast<uint8_t>(kSampleBytes + 2)};
    for (int slot = 0; slot < 16; ++slot)
        PutCounter(record, AnalogueValue(n, slot));
    PutCounter(record, RightCount(n));
    PutCounter(record, LeftCount(n));
    PutCounter(record, GpsIndexCount(n));
    for (int i = 0; i < 3; ++i)
        record.push_back(DigitalInputs(n));
    record.push_back(0xA5);
    return record;
}

// Every record of the ring is record n of the card since the start of the measurement, n its index.
void ExpectRingHoldsCardRecords(CDataVectorBuffer& ring, int expectedCount)
{
    const int first = ring.GetFirst();
    const int last = ring.GetLast();
    ASSERT_GE(first, 0);
    EXPECT_EQ(last - first + 1, expectedCount);
    for (int index = first; index <= last; ++index) {
        SCOPED_TRACE("record " + std::to_string(index));
        const auto* record = dynamic_cast<const CTVKBrxData*>(ring.Get(index));
        ASSERT_NE(record, nullptr);
        const uint64_t n = static_cast<uint64_t>(index);
        for (int slot = 0; slot < 16; ++slot)
            ASSERT_EQ(record->GetAnalogue(slot), AnalogueValue(n, slot)) << "slot " << slot;
        ASSERT_EQ(record->GetEncoder(CTVKBrxData::kRightEncoderOffset), RightCount(n));
        ASSERT_EQ(record->GetEncoder(CTVKBrxData::kLeftEncoderOffset), LeftCount(n));
        ASSERT_EQ(record->GetEncoder(CTVKBrxData::kGpsIndexOffset), GpsIndexCount(n));
        ASSERT_EQ(record->GetDigitalInputs(), DigitalInputs(n));
    }
}

Bytes Frame(std::initializer_list<uint8_t> head)
{
    Bytes frame(head);
    frame.push_back(CFakeCard::Sum8(frame, frame.size()));
    return frame;
}

CMeasHWBoard PublishedBoard(CDataModel& model)
{
    std::lock_guard<std::mutex> lock(DeviceThreadMutex());
    for (int i = 0; i < model.Configuration.Boards.count; ++i)
        if (model.Configuration.Boards.items[i]->name == "BRX01")
            return *model.Configuration.Boards.items[i];
    return CMeasHWBoard();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The trolley's card thread with the fake card on one link; the card answers whenever the thread waits.
class CCardThreadRig {
public:
    explicit CCardThreadRig(LinkKind kind) : data(model)
    {
        if (kind == LinkKind::Serial) {
            m_pty.reset(new CFakePtyPort(kComNumber));
            card.reset(new CFakeCard(*m_pty));
            CThreadTestModel::UseSerial(model.Card(), kComNumber, kCardBaud, kCardBaud);
        } else {
            m_tcp.reset(new CFakeTcpPort());
            card.reset(new CFakeCard(*m_tcp));
            CThreadTestModel::UseNetwork(model.Card(), "TCP", 0, m_tcp->CardPort());
        }
        // The card closes each identification text with a NUL, which is no part of it; blanks after it are
    // dropped first.
        card->SetIdentification(0, std::string("SN-0042\0", 8));
        card->SetIdentification(1, std::string("BRX-HW3\0  ", 10));
        card->SetIdentification(2, std::string("BRX_FW_V2-18\0", 13));
        card->SetRecordSource(CardRecord);
        clock.SetPump([this] { card->Pump(); });
        thread.UseClock(clock);
        thread.Init(&model, &model.Card(), 0);
    }

    CFakeTcpPort* Tcp() { return m_tcp.get(); }

    CThreadTestModel model;
    CDataStandIn data;
    CDeviceThreadClock clock;
    std::unique_ptr<CFakeCard> card;
    CTVKBrxThread thread;

private:
    std::unique_ptr<CFakePtyPort> m_pty;
    std::unique_ptr<CFakeTcpPort> m_tcp;
};

// The commands the thread sent, without the pokes (their number depends on how long the system idles).
std::vector<int> Commands(const std::vector<Bytes>& frames)
{
    std::vector<int> commands;
    for (const Bytes& frame : frames)
        if (frame.size() > 1)
            commands.push_back(frame[1]);
    return commands;
}

class CardThreadLinkTest : public ::testing::TestWithParam<LinkKind> {};

}  // namespace

TEST_P(CardThreadLinkTest, AMeasurementDayFromSetUpToQuit)
{
    CCardThreadRig rig(GetParam());
    rig.card->SetPokeAnswerStatus(0x40);  // the card reports a low battery in its keep-alive answers
    CThreadTestModel& model = rig.model;
    {
        CThreadRunner runner(rig.thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        EXPECT_EQ(model.GetVariableDouble("BRX01ResamplingFreq"), 100.0);
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        const CMeasHWBoard board = PublishedBoard(model);
        EXPECT_EQ(board.serialNumber, "SN-0042");
        EXPECT_EQ(board.version, "BRX-HW3");
        EXPECT_EQ(board.versionDetail, "BRX_FW_V2-18");
        EXPECT_TRUE(WaitUntil([&] { return model.GetBatteryStatus() == 1; }));

        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        ASSERT_TRUE(WaitUntil([&] { return model.CardRing().GetLast() >= 100; }));
        // A pause leaves the stream running and a resume does not start it again.
        ASSERT_TRUE(model.Reach(SystemState::Pause, SystemState::Pause));
        const int pausedAt = model.CardRing().GetLast();
        ASSERT_TRUE(WaitUntil([&] { return model.CardRing().GetLast() > pausedAt + 100; }));
        ASSERT_TRUE(model.Reach(SystemState::Resume, SystemState::Measure));
        // Past the 16-bit wrap of the right counter (record 219) and around the ring more than once.
        ASSERT_TRUE(WaitUntil([&] { return model.CardRing().GetLast() >= 2500; }));
        ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
        ExpectRingHoldsCardRecords(model.CardRing(), CThreadTestModel::kCardRingRecords);
        EXPECT_EQ(model.GetIrcCount(), RightCount(static_cast<uint64_t>(model.CardRing().GetLast())));
        EXPECT_EQ(model.Card().GetEffectiveSamplingValue(), 100.0);

        ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
        EXPECT_EQ(model.GetNotificationCount(), 0);
        EXPECT_EQ(rig.thread.GetDriver(), nullptr) << "Quit closes and deletes the driver";
    }

    // The configuration written to the card: 5 records of 43 bytes per packet, 100 Hz, sampling length 2,
    // the battery thresholds of WarnBat and OffBat, the card's own peripheral command, the baud unchanged.
    const Bytes& written = rig.card->LastConfigurationWritten();
    ASSERT_EQ(written.size(), 25u);
    EXPECT_EQ(written[0], 100);
    EXPECT_EQ(written[1], 0);
    EXPECT_EQ(written[6], 215);
    EXPECT_EQ(written[8], 110);
    EXPECT_EQ(written[9], 100);
    EXPECT_EQ(Bytes(written.begin() + 20, written.end()), Bytes(5, 0xFF)) << "comPortType 255, no new baud rate";
    // The multiplexer schema: 16 analogue, 3 encoder, 3 digital-in, no digital-out channel, in layout order.
    const Bytes schema{0xFE, 0x00, 16, 3, 3, 0, 1, 0, 5, 7, 8, 9, 6, 2, 4, 3, 11, 10, 14, 15, 12, 13, 0, 1, 12, 0, 0, 0};
    int schemas = 0;
    for (const Bytes& message : rig.card->PeripheryMessages())
        schemas += message == schema ? 1 : 0;
    EXPECT_EQ(schemas, 2) << "one schema per set-up";

    const std::vector<Bytes>& frames = rig.card->Received();
    const Bytes motorOn = Frame({0x06, 0x12, 0x10, 0x00, 0x00});
    const Bytes motorOff = Frame({0x06, 0x12, 0x08, 0x00, 0x00});
    EXPECT_EQ(std::count(frames.begin(), frames.end(), motorOn), 1);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), motorOff), 1);
    EXPECT_LT(std::find(frames.begin(), frames.end(), motorOn) - frames.begin(),
              std::find(frames.begin(), frames.end(), motorOff) - frames.begin());

    // Set-up, motor on, start of the stream, its stop, motor off, set-up again; pokes left out.
    const std::vector<int> setUp{9, 22, 23, 7, 18, 0, 23, 23, 23, 7, 14, 14, 18, 14, 9, 15, 9, 9};
    std::vector<int> expected = setUp;
    expected.push_back(18);                                   // motor on
    expected.insert(expected.end(), {18, 14, 5, 22, 6, 20});  // soft start, encoders to 0, start, stream
    expected.push_back(7);                                    // stop of the measurement
    expected.push_back(18);                                   // motor off
    // The serial link still answers and stays open; over TCP the link is opened again with its handshake.
    if (GetParam() == LinkKind::Tcp)
        expected.insert(expected.end(), {9, 22, 23});
    expected.insert(expected.end(), setUp.begin() + 3, setUp.end());
    EXPECT_EQ(Commands(frames), expected);
    if (rig.Tcp() != nullptr) {
        EXPECT_EQ(rig.Tcp()->Connections(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CardThreadLinkTest, ::testing::Values(LinkKind::Serial, LinkKind::Tcp), LinkName);

namespace {

// A measurement with the simulated or replayed card: set-up, start, records until the test has enough,
// stop and quit.
void RunSimulatedMeasurement(CThreadTestModel& model, CTVKBrxThread& thread, const std::function<bool()>& enough)
{
    CThreadRunner runner(thread);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
    ASSERT_TRUE(WaitUntil(enough));
    ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
    ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
}

}  // namespace

TEST(CardThreadSimulation, TheFunctionWritesOneRecordPerSamplingPeriodWithoutADriver)
{
    CThreadTestModel model;
    CDataStandIn data(model);
    CThreadTestModel::UseFunction(model.Card(), "2");
    CDeviceThreadClock clock;
    CTVKBrxThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Card(), 0);
    // The encoder count is read here while the card thread writes it, as the camera threads read it.
    std::vector<int64_t> counts;
    RunSimulatedMeasurement(model, thread, [&] {
        counts.push_back(model.GetIrcCount());
        return model.CardRing().GetLast() >= 1100;
    });
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << "every count read whole, none going back";

    EXPECT_EQ(thread.GetDriver(), nullptr);
    EXPECT_TRUE(model.Card().IsSimulating());
    const CMeasHWBoard board = PublishedBoard(model);
    EXPECT_EQ(board.serialNumber, "Simulation");
    EXPECT_EQ(board.version, "BRXFUNC");
    EXPECT_EQ(board.versionDetail, "");
    CDataVectorBuffer& ring = model.CardRing();
    const int last = ring.GetLast();
    EXPECT_EQ(last - ring.GetFirst() + 1, CThreadTestModel::kCardRingRecords);
    for (int index = ring.GetFirst(); index <= last; ++index) {
        const auto* record = dynamic_cast<const CTVKBrxData*>(ring.Get(index));
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->GetKey(), index);
        for (int slot = 0; slot < 16; ++slot)
            ASSERT_EQ(record->GetAnalogue(slot), CTVKBrxThread::kAnalogueChannelOfSlot[slot]);
        ASSERT_EQ(record->GetEncoder(CTVKBrxData::kRightEncoderOffset), index);
        ASSERT_EQ(record->GetEncoder(CTVKBrxData::kGpsIndexOffset), index);
        ASSERT_EQ(record->GetDigitalInputs(), index % 256);
    }
    EXPECT_EQ(model.GetIrcCount(), last);
    EXPECT_GE(clock.SleptMs(), 10 * (last + 1)) << "one sampling period of 10 ms per record";
}

TEST(CardThreadReplay, ItsOwnRawDumpReplaysAsTheSameRecordsAndItsEndIsNoError)
{
    // A measurement over TCP with the raw dump on.
    CCardThreadRig rig(LinkKind::Tcp);
    rig.model.Configuration.DumpBRX = 1;
    int taken = 0;
    {
        CThreadRunner runner(rig.thread);
        ASSERT_TRUE(rig.model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(rig.model.Reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_TRUE(rig.model.Reach(SystemState::Start, SystemState::Measure));
        ASSERT_TRUE(WaitUntil([&] { return rig.model.CardRing().GetLast() >= 700; }));
        ASSERT_TRUE(rig.model.Reach(SystemState::Stop, SystemState::Idle));
        taken = rig.model.CardRing().GetLast() + 1;
        ASSERT_TRUE(rig.model.Reach(SystemState::Quit, SystemState::Quit));
    }
    const std::string dumpPath = rig.model.Folder() + "/Channels_BRX01_dump.dat";
    const std::string dump = ReadFile(dumpPath);
    ASSERT_EQ(dump.size(), static_cast<size_t>(taken) * (2 + kSampleBytes));
    const Bytes second = CardRecord(1);
    const std::string secondEntry = dump.substr(2 + kSampleBytes, 2 + kSampleBytes);
    EXPECT_EQ(secondEntry, std::string(second.begin() + 33, second.begin() + 35) +
                               std::string(second.begin() + 1, second.begin() + 1 + kSampleBytes))
        << "the first encoder counter as received, then the sample";

    // The dump replayed: the same records, one sampling period apart, and the end of the file leaves the
    // measurement running with a note for the operator.
    CThreadTestModel model;
    CDataStandIn data(model);
    CThreadTestModel::UseFile(model.Card(), dumpPath);
    CDeviceThreadClock clock;
    CTVKBrxThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Card(), 0);
    RunSimulatedMeasurement(model, thread, [&] { return model.GetNotificationCount() > 0; });
    ExpectRingHoldsCardRecords(model.CardRing(), std::min(taken, CThreadTestModel::kCardRingRecords));
    EXPECT_EQ(model.CardRing().GetLast() + 1, taken);
    ASSERT_EQ(model.GetNotificationCount(), 1);
    EXPECT_EQ(model.GetNotification(0)->GetText(), "Device (BRX01) - end of replay file");
    EXPECT_EQ(model.GetNotification(0)->GetType(), kNotificationInfo);
    EXPECT_GE(clock.SleptMs(), 10 * taken);
    const CMeasHWBoard board = PublishedBoard(model);
    EXPECT_EQ(board.version, "BRXFILE");
}

TEST(CardThreadSetUp, ASerialCardSilentAtBothSpeedsFailsTheSetUp)
{
    CCardThreadRig rig(LinkKind::Serial);
    CThreadTestModel::UseSerial(rig.model.Card(), kComNumber, kCardBaud, 9600);
    rig.clock.SetPump(nullptr);  // a card that never answers need not be asked
    rig.data.HoldBack(SystemState::ErrorFatal);
    CLogCapture log("CardThreadSetUp");
    rig.thread.SetLogger(log.Logger());
    CThreadRunner runner(rig.thread);
    ASSERT_TRUE(rig.model.ChangeState(SystemState::HwStandBy));
    ASSERT_TRUE(WaitUntil([&] { return rig.model.GetNotificationCount() > 0; }));
    runner.Stop();
    EXPECT_EQ(rig.model.GetRequestedState(), SystemState::ErrorFatal);
    EXPECT_EQ(rig.model.GetNotification(0)->GetText(), "Error during device process data!");
    int attempts = 0;
    bool reported = false;
    for (const std::string& line : log.Lines()) {
        attempts += line.find("BRX01 - RS232 - Com: 6, Speed: ") == 0 ? 1 : 0;
        reported = reported || line.find("BRXThread::InitDevice->Error") != std::string::npos;
    }
    EXPECT_EQ(attempts, 2) << "first at SpeedInit, then once more at Speed";
    EXPECT_TRUE(reported);
}

TEST(CardThreadSetUp, APacketSizeTheCardCannotTakeIsRefusedBeforeTheCardIsConfigured)
{
    // 0 records per packet gives no packet at all; 6 records of 43 bytes do not fit the one-byte size field.
    for (int recordsPerPacket : {0, 6}) {
        SCOPED_TRACE(recordsPerPacket);
        CCardThreadRig rig(LinkKind::Tcp);
        rig.model.Card().SetRecordsPerPacket(recordsPerPacket);
        rig.data.HoldBack(SystemState::ErrorFatal);
        CLogCapture log("CardThreadPacketSize");
        rig.thread.SetLogger(log.Logger());
        CThreadRunner runner(rig.thread);
        ASSERT_TRUE(rig.model.ChangeState(SystemState::HwStandBy));
        ASSERT_TRUE(WaitUntil([&] { return rig.model.GetNotificationCount() > 0; }));
        runner.Stop();
        EXPECT_EQ(rig.model.GetRequestedState(), SystemState::ErrorFatal);
        const std::string expected = "BRXThread::ConfigureDevice - packet size " +
                                     std::to_string(recordsPerPacket * (kSampleBytes + 2)) + " (" +
                                     std::to_string(recordsPerPacket) +
                                     " records of 43 bytes) is not 1 to 255 bytes, the card is left unconfigured";
        bool reported = false;
        for (const std::string& line : log.Lines())
            reported = reported || line.find(expected) != std::string::npos;
        EXPECT_TRUE(reported) << expected;
        EXPECT_EQ(rig.card->RequestCount(15), 0) << "no configuration written";
        EXPECT_EQ(rig.card->RequestCount(14), 0) << "no multiplexer set up";
    }
}

namespace {

// A driver whose next record is a scripted failure. Before failing it reads the card's error code the way
// the driver does for a command error, from a canned answer.
class CScriptedDriver : public BRX::BrxDevice {
public:
    explicit CScriptedDriver(CClock& clock) : BRX::BrxDevice(clock) {}

    void WriteDataToInterface(const void*, uint32_t) override {}
    uint32_t ReadDataFromInterface(void* buffer, uint32_t n, uint32_t) override
    {
        const uint32_t count = std::min<uint32_t>(n, static_cast<uint32_t>(m_input.size()));
        std::copy(m_input.begin(), m_input.begin() + count, static_cast<uint8_t*>(buffer));
        m_input.erase(m_input.begin(), m_input.begin() + count);
        return count;
    }
    void GetNextParsedData(BRX::BrxResponse&, int) override
    {
        m_input = CFakeCard::ResponseFrame(29, 0x88, {static_cast<uint8_t>(errorCode & 0xFF),
                                                      static_cast<uint8_t>(errorCode >> 8)}, 0);
        LogErrorCode(Poco::Message::PRIO_ERROR);
        failure();
    }

    int errorCode = 0;
    std::function<void()> failure;

private:
    Bytes m_input;
};

class CScriptedCardThread : public CTVKBrxThread {
public:
    BRX::BrxDevice* CreateDevice(BRX::BrxDevice* driver) override { return driver != nullptr ? driver : scripted; }
    CScriptedDriver* scripted = nullptr;
};

struct RecordFailureCase {
    const char* legend;
    int errorCode;
    std::function<void()> raise;
    const std::type_info* expectedClass;  // null: the call ends normally
    const char* expectedMessage;
};

const RecordFailureCase kRecordFailures[] = {
    {"a command error with the card's code 0x2F", 0x2F,
     [] { throw BRX::BRXLogicException("stream", BRX::BRXException("BRX - probably bad CMD code", 1)); },
     &typeid(ZavLogicException), "BRXThread::ProcessData - Logic Error (data nelze navazat) ..."},
    {"a command error with another code", 0x05,
     [] { throw BRX::BRXLogicException("stream", BRX::BRXException("BRX - probably bad CMD code", 1)); },
     &typeid(ZavLogicException), "BXRThread::ProcessData - Logic Error"},
    {"a logic error that is no command error", 0x2F, [] { throw BRX::BRXLogicCRCException("crc"); },
     &typeid(ZavLogicException), "BXRThread::ProcessData - Logic Error"},
    {"a time-out", 0, [] { throw BRX::BRXTimeoutException("late"); }, &typeid(ZavRuntimeException),
     "BRXThread::ProcessData - Runtime Error"},
    {"a link failure", 0, [] { throw BRX::BRXCommException("link"); }, &typeid(ZavThreadException),
     "BRXThread::ProcessData - Error"},
    {"a standard exception", 0, [] { throw std::runtime_error("bad"); }, &typeid(ZavThreadException),
     "BRXThread::ProcessData - System Error : bad"},
    {"anything else", 0, [] { throw 7; }, &typeid(ZavThreadException), "BRXThread::ProcessData - Fatal Error"},
    {"a warning", 0, [] { throw BRX::BRXWarning("odd"); }, nullptr, ""},
};

}  // namespace

TEST(CardThreadRecords, EachFailureOfTheDriverBecomesTheThreadsOwnError)
{
    for (const RecordFailureCase& failure : kRecordFailures) {
        SCOPED_TRACE(failure.legend);
        CThreadTestModel model;
        CThreadTestModel::UseNetwork(model.Card(), "SCTP", 0, 1);  // no link is opened for this protocol
        CManualClock clock;
        auto* driver = new CScriptedDriver(clock);
        driver->errorCode = failure.errorCode;
        driver->failure = failure.raise;
        CScriptedCardThread thread;
        thread.scripted = driver;
        thread.UseClock(clock);
        thread.Init(&model, &model.Card(), 0);
        ASSERT_TRUE(thread.InitDevice());
        ASSERT_EQ(thread.GetDriver(), driver);
        try {
            thread.ProcessData();
            EXPECT_EQ(failure.expectedClass, nullptr);
        } catch (const Poco::Exception& e) {
            ASSERT_NE(failure.expectedClass, nullptr);
            EXPECT_TRUE(typeid(e) == *failure.expectedClass) << e.className();
            EXPECT_EQ(e.message(), failure.expectedMessage);
        }
        // Only a command error takes the card's code, which clears it.
        const bool commandError = std::string(failure.legend).rfind("a command error", 0) == 0;
        EXPECT_EQ(driver->LastErrorCode(), commandError ? 0 : failure.errorCode);
    }
}

namespace {

// The trolley's card thread set up for the simulation function, with the layout read, outside any thread.
class CardRecordTest : public ::testing::Test {
protected:
    CardRecordTest() : log("CardRecordTest")
    {
        CThreadTestModel::UseFunction(model.Card(), "");
        thread.SetLogger(log.Logger());
        thread.UseClock(clock);
        thread.Init(&model, &model.Card(), 0);
        thread.InitDevice();
        thread.ConfigureDevice(-1);
    }

    BRX::BrxResponse Response(const Bytes& record)
    {
        BRX::BrxResponse response;
        std::copy(record.begin(), record.end(), response.data);
        response.dataLength = static_cast<int32_t>(record.size());
        response.responseCode = 0x82;
        response.status = 0;
        return response;
    }

    const CTVKBrxData& Record(int index) { return *dynamic_cast<const CTVKBrxData*>(model.CardRing().Get(index)); }

    CLogCapture log;
    CThreadTestModel model;
    CManualClock clock;
    CTVKBrxThread thread;
};

}  // namespace

TEST_F(CardRecordTest, ACardRecordLandsAtTheOffsetsOfTheLayoutAndCountersUnwrap)
{
    Bytes record = CardRecord(3);
    record[33] = 0xFF;  // the right counter reads 65535 ...
    record[34] = 0xFF;
    BRX::BrxResponse response = Response(record);
    thread.ParseData(response);
    record[33] = 0x02;  // ... then 2: three steps forward across the wrap
    record[34] = 0x00;
    response = Response(record);
    thread.ParseData(response);

    ASSERT_EQ(model.CardRing().GetLast(), 1);
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(Record(0).GetAnalogue(slot), AnalogueValue(3, slot)) << "the k-th value goes to handler k";
    EXPECT_EQ(Record(1).GetEncoder(CTVKBrxData::kRightEncoderOffset) -
                  Record(0).GetEncoder(CTVKBrxData::kRightEncoderOffset),
              3);
    EXPECT_EQ(Record(0).GetEncoder(CTVKBrxData::kLeftEncoderOffset), LeftCount(3));
    EXPECT_EQ(Record(0).GetDigitalInputs(), DigitalInputs(3));
    EXPECT_EQ(model.GetIrcCount(), Record(1).GetEncoder(CTVKBrxData::kRightEncoderOffset));
}

TEST_F(CardRecordTest, AnEmptyRecordIsReportedAndRaised)
{
    BRX::BrxResponse empty;
    BRX::ResetResponse(empty);
    try {
        thread.ParseData(empty);
        FAIL() << "an empty record was taken";
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ(e.message(), "BRXThread::ParseData->no data available ...");
    }
    const auto lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "BRX01 - Bad data size : Sample : 0, Data Length : -2, Status : 0x1, Response : 0xFFFF"),
              lines.end());
    EXPECT_EQ(model.CardRing().GetLast(), -1) << "nothing reserved, nothing lost";
}

TEST_F(CardRecordTest, SimulatedRecordsFollowTheFunction)
{
    thread.SimulateData();  // empty function text: a slow ramp
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(Record(0).GetAnalogue(slot), slot % 500);
    EXPECT_EQ(clock.SleptMs(), 10) << "one sampling period at 100 Hz";

    CThreadTestModel::UseFunction(model.Card(), " 2 channels");
    thread.SimulateData();
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(Record(1).GetAnalogue(slot), CTVKBrxThread::kAnalogueChannelOfSlot[slot]);

    CThreadTestModel::UseFunction(model.Card(), "7");
    ASSERT_TRUE(model.CardRing().Restart(69999));
    thread.SimulateData();
    const CTVKBrxData& far = Record(70000);
    EXPECT_EQ(far.GetAbsIndex(), 70000);
    EXPECT_EQ(far.GetAnalogue(0), 70000 % 65536) << "analogue values keep their 16-bit ramp";
    EXPECT_EQ(far.GetEncoder(CTVKBrxData::kRightEncoderOffset), 70000) << "encoder fields hold unwrapped counts";
    EXPECT_EQ(far.GetEncoder(CTVKBrxData::kLeftEncoderOffset), 70000);
    EXPECT_EQ(far.GetEncoder(CTVKBrxData::kGpsIndexOffset), 70000);
    EXPECT_EQ(far.GetDigitalInputs(), 112);
    EXPECT_EQ(model.GetIrcCount(), 70000);
}

TEST_F(CardRecordTest, SimulatedWheelsKeepCountingPastSixteenBits)
{
    ASSERT_TRUE(model.CardRing().Restart(65000));
    int64_t previous = -1;
    for (int sample = 65001; sample <= 70010; ++sample) {
        thread.SimulateData();
        const CTVKBrxData& record = Record(sample);
        const int64_t right = record.GetEncoder(CTVKBrxData::kRightEncoderOffset);
        if (previous >= 0) {
            ASSERT_EQ(previous + 1, right) << "sample " << sample;
        }
        ASSERT_EQ(right, record.GetEncoder(CTVKBrxData::kLeftEncoderOffset));
        ASSERT_EQ(right, model.GetIrcCount()) << "the cameras stamp the same growing count";
        previous = right;
    }
    EXPECT_EQ(70010, previous);
}
