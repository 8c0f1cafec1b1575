// The trolley's card thread on a real data model with a stand-in for the data thread: against the fake card
// over a pseudo-terminal and over TCP through a whole measurement day, with the simulation function, and
// replaying a file written by its own raw dump; then the cutting of card records and the simulated records
// on their own.
#include "DeviceThreadRig.h"

#include "FakeCardFixture.h"

#include "BRX/BrxDevice.h"
#include "core/ZavException.h"
#include "devices/DeviceThreadMutex.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <fstream>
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
