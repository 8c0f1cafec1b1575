// The GPS thread on a real data model with a stand-in for the data thread: a real receiver log played over a
// pseudo-terminal, the reader's simulation, chosen sentences ending in a silent receiver, and a device that
// has no reader.
#include "DeviceThreadRig.h"

#include "GgaText.h"

#include "NmeaLogCases.h"
#include "NmeaLogFiles.h"

#include "devices/DeviceThreadMutex.h"
#include "devices/GpsReader.h"
#include "devices/GpsThread.h"
#include "devices/NmeaParser.h"
#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace threadtest;

namespace {

// The pseudo-terminal is exported under this number and the model's GPS device is configured with
// it; the two must agree, or the thread opens some other port than the fake receiver's.
constexpr int kGpsComNumber = 7;

// What a stored CGpsData is compared by. Position and altitude are integers, the number in the
// sentence times 10^7, so equality can be exact. Latitude and longitude stay in the sentence's
// degrees-and-minutes form: 4807.038 becomes 48070380000, not 48.1173 degrees scaled.
struct GpsRecord {
    uint8_t quality;
    uint32_t counter;
    int64_t latitude;
    int64_t longitude;
    int64_t altitude;
    bool operator==(const GpsRecord& other) const
    {
        return quality == other.quality && counter == other.counter && latitude == other.latitude &&
               longitude == other.longitude && altitude == other.altitude;
    }
};

// Lets a failed EXPECT_EQ show the fields. The quality is cast to int because a uint8_t would be
// printed as a character.
std::ostream& operator<<(std::ostream& out, const GpsRecord& record)
{
    return out << "{q " << int(record.quality) << ", n " << record.counter << ", lat " << record.latitude << ", lon "
               << record.longitude << ", alt " << record.altitude << "}";
}

// The records the thread must store for a receiver's bytes: the reader's lines (up to an LF, or 255 bytes),
// one fix per line that yields a sentence (each counts as a sample), a record per fix with a GPGGA, its
// values taken from the sentence's text.
std::vector<GpsRecord> ExpectedRecords(const std::string& data, size_t count)
{
    NmeaParser parser{};
    NmeaParserInit(&parser, kNmeaParserBufferBytes);
    std::vector<GpsRecord> records;
    uint32_t fixes = 0;
    std::string line;
    auto parseLine = [&] {
        GpsInfo fix{};
        fix.fixType = 1;
        if (NmeaParse(static_cast<int>(line.size()), line.data(), &parser, &fix) > 0) {
            const size_t gga = ggatext::GgaStart(line);
            if ((fix.mask & kNmeaGpgga) != 0 && gga != std::string::npos) {
                // Position and altitude come from the text, not from the parsed fix, so rounding
                // in the parser's doubles cannot leak into the expected integers. Only the quality
                // is the parser's.
                const ggatext::GgaValues values = ggatext::ValuesOf(line.substr(gga));
                records.push_back({static_cast<uint8_t>(fix.quality), fixes, values.latitude, values.longitude,
                                   values.altitude});
            }
            // Counted after the record is stored and also for lines without a GGA, so a record
            // carries the zero-based number of its line's fix. GGA, RMC, GGA gives two records
            // with counters 0 and 2.
            ++fixes;
        }
        line.clear();
    };
    // Goes round the data until enough records exist, as the repeating receiver does. A line left
    // open at the end continues with the first bytes of the next round. The data must not be empty
    // and must yield at least one GGA record when count is above 0, otherwise the loop has no end.
    for (size_t i = 0; records.size() < count; i = (i + 1) % data.size()) {
        const char c = data[i];
        if (c == '\n') {
            if (line.empty())
                continue;
            line += c;
            parseLine();
            continue;
        }
        line += c;
        // A line cut at the limit is parsed without an LF and its remaining bytes start a new
        // line. If the LF is the very next byte, it meets an empty line and is skipped above.
        if (static_cast<int>(line.size()) == CGpsReader::kLineLimitBytes)
            parseLine();
    }
    NmeaParserDestroy(&parser);
    std::free(parser.buffer);
    return records;
}

// Reads one ring entry as a comparable record. An entry that is missing or is no CGpsData gives an
// all-zero record instead of a crash, so the comparison reports it.
GpsRecord RecordAt(CDataVectorBuffer& ring, int index)
{
    const auto* record = dynamic_cast<const CGpsData*>(ring.Get(index));
    if (record == nullptr)
        return {};
    return {record->GetQuality(), record->GetCounter(), record->GetLatitude(), record->GetLongitude(),
            record->GetAltitude()};
}

// Frames a sentence body, passed without "$" and "*", as NMEA text. The checksum is the XOR of the
// body's characters, as two upper-case hex digits: the first GPGGA sentence below gets *47.
std::string WithChecksum(const std::string& body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= static_cast<uint8_t>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

CMeasHWBoard PublishedBoard(CDataModel& model)
{
    // The board is returned by value, and the copy is made before the lock is released, so the
    // caller can read it without the mutex. If no board is named GPS01, a default one is returned.
    std::lock_guard<std::mutex> lock(DeviceThreadMutex());
    for (int i = 0; i < model.Configuration.Boards.count; ++i)
        if (model.Configuration.Boards.items[i]->name == "GPS01")
            return *model.Configuration.Boards.items[i];
    return CMeasHWBoard();
}

// The GPS thread with a receiver on a pseudo-terminal. The receiver sends only while the thread measures
// (once it has acknowledged Start, which drops what came before), a piece whenever the thread waits.
class GpsThreadSerialTest : public ::testing::Test {
protected:
    // Only prepares the thread. Each test fills the bytes first and then starts the thread with
    // its own CThreadRunner, because the pump reads them from the running thread.
    GpsThreadSerialTest() : data(model)
    {
        receiver.ExportAs(kGpsComNumber);
        CThreadTestModel::UseSerial(model.Gps(), kGpsComNumber, 4800, 4800);
        clock.SetPump([this] { Feed(); });
        thread.UseClock(clock);
        thread.Init(&model, &model.Gps(), 0);
    }

    void Feed()
    {
        const SystemState own = model.GetObserverState("GPS01");
        // The check for empty bytes also protects the modulo below from a division by zero.
        if ((own != SystemState::Start && own != SystemState::Measure) || bytes.empty())
            return;
        // Without repeat the receiver falls silent after its last byte, which is how a test brings
        // about the read time-out.
        if (!repeat && sent >= bytes.size())
            return;
        // The total sent grows without wrapping; only the position in the data wraps. A piece
        // stops at the end of the data, so 100 bytes go out as 64, 36, 64, 36 and so on.
        const size_t start = sent % bytes.size();
        const size_t length = std::min<size_t>(kPieceBytes, bytes.size() - start);
        receiver.Write(std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + start + length));
        sent += length;
    }

    // Pieces ignore line ends, so a sentence longer than this always arrives in parts that the
    // reader must join.
    static constexpr size_t kPieceBytes = 64;
    CThreadTestModel model;
    CDataStandIn data;
    CPseudoTerminal receiver;
    CDeviceThreadClock clock;
    CGpsThread thread;
    std::string bytes;  // what the receiver sends; read by the thread's pump only after the thread starts
    bool repeat = false;
    size_t sent = 0;
};

}  // namespace

TEST_F(GpsThreadSerialTest, ARealReceiverLogFillsTheRingWithItsFixes)
{
    TVK_NEED_NMEA_LOGS();
    // The added LF ends the last line before the log starts again. If the log already ends in an
    // LF, this one is a lone LF and is skipped by the reader and by ExpectedRecords alike.
    bytes = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / "nmea-rtk.log") + "\n";
    repeat = true;  // the receiver keeps sending its log, so the measurement never runs dry
    {
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        // Ring indexes number the records since the start and are not slots, so 300 means at least
        // 301 records were stored and the oldest may have been overwritten.
        ASSERT_TRUE(WaitUntil([&] { return model.GpsRing().GetLast() >= 300; }));
        ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::HWStop, SystemState::HwStandBy));
        EXPECT_EQ(thread.GetReader(), nullptr) << "HWStop closes the receiver";
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    }
    CDataVectorBuffer& ring = model.GpsRing();
    const int first = ring.GetFirst();
    const int last = ring.GetLast();
    EXPECT_EQ(last - first + 1, CThreadTestModel::kGpsRingRecords);
    // Indexes start at 0, so last + 1 records are needed. The final one is the newest stored, and
    // its quality must be the one left in GPSQuality.
    const std::vector<GpsRecord> expected = ExpectedRecords(bytes, static_cast<size_t>(last) + 1);
    for (int index = first; index <= last; ++index)
        ASSERT_EQ(RecordAt(ring, index), expected[static_cast<size_t>(index)]) << "record " << index;
    EXPECT_EQ(model.GetVariableDouble("GPSQuality"), expected.back().quality);
    EXPECT_EQ(model.GetNotificationCount(), 0);
    const CMeasHWBoard board = PublishedBoard(model);
    EXPECT_EQ(board.serialNumber, "gpscom");
    EXPECT_EQ(board.version, "GPS-unknown");
    EXPECT_EQ(board.versionDetail, "");
}

TEST_F(GpsThreadSerialTest, ChosenSentencesThenASilentReceiverStopTheMeasurement)
{
    // A fix, an RMC line, a southern-western differential fix from a multi-system receiver, the fix lost
    // (a GGA of quality 0 without time or position, a void RMC without time or date), the fix back.
    bytes = WithChecksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            WithChecksum("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
            WithChecksum("GNGGA,123521,4807.038,S,01131.000,W,2,08,0.9,1.23456789,M,46.9,M,,") +
            "$GPGGA,,,,,,0,,,,,,,,*66\r\n" + "$GPRMC,,V,,,,,,,,,,N*53\r\n" +
            WithChecksum("GPGGA,123524,4807.039,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    data.HoldBack(SystemState::Error);
    CThreadRunner runner(thread);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    // Only requests Start, without expecting Measure to last: the sentences run out and the
    // measurement ends by itself, so the test waits for the notification instead.
    ASSERT_TRUE(model.ChangeState(SystemState::Start));
    ASSERT_TRUE(WaitUntil([&] { return model.GetNotificationCount() > 0; }));
    runner.Stop();

    EXPECT_EQ(model.GetRequestedState(), SystemState::Error) << "a receiver silent for 3 s is a runtime error";
    EXPECT_EQ(model.GetNotification(0)->GetText(), "Fatal error during Device processing!");
    CDataVectorBuffer& ring = model.GpsRing();
    // Six lines give fixes 0 to 5, but only the four with a GGA give records, at indexes 0 to 3
    // with counters 0, 2, 3 and 5.
    ASSERT_EQ(ring.GetLast(), 3);
    EXPECT_EQ(RecordAt(ring, 0), (GpsRecord{1, 0, 48070380000, 11310000000, 5454000000}));
    // S and W make the values negative, and the altitude is cut, not rounded: 1.23456789 times
    // 10^7 is 12345678.9 and is stored as 12345678.
    EXPECT_EQ(RecordAt(ring, 1), (GpsRecord{2, 2, -48070380000, -11310000000, 12345678}))
        << "the line with only GPRMC stored nothing but was counted";
    EXPECT_EQ(RecordAt(ring, 2), (GpsRecord{0, 3, 0, 0, 0})) << "no fix: quality 0 and no stale position";
    EXPECT_EQ(RecordAt(ring, 3), (GpsRecord{1, 5, 48070390000, 11310000000, 5454000000}))
        << "the void RMC was accepted (and counted) without a record";
    EXPECT_EQ(model.GetVariableDouble("GPSQuality"), 1.0);
}

TEST(GpsThreadSimulation, OneFixPerSecondWithGrowingValues)
{
    CThreadTestModel model;
    CDataStandIn data(model);
    CThreadTestModel::UseFunction(model.Gps(), "");
    CDeviceThreadClock clock;
    CGpsThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Gps(), 0);
    {
        CThreadRunner runner(thread);
        ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
        ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::Start, SystemState::Measure));
        ASSERT_TRUE(WaitUntil([&] { return model.GpsRing().GetLast() >= 5; }));
        ASSERT_TRUE(model.Reach(SystemState::Stop, SystemState::Idle));
        ASSERT_TRUE(model.Reach(SystemState::Quit, SystemState::Quit));
    }
    CDataVectorBuffer& ring = model.GpsRing();
    // The loop below starts at record 0, so the ring must not have dropped any record yet.
    ASSERT_EQ(ring.GetFirst(), 0);
    // Each simulated fix is a GGA, so counter and index are equal. Record 0 has latitude 3,
    // longitude 2 and altitude 4, each times 10^7, and all grow by 1 per fix. The LL keeps the
    // product in 64 bits; a 32-bit int would overflow from a factor of 215.
    for (int k = 0; k <= ring.GetLast(); ++k)
        EXPECT_EQ(RecordAt(ring, k), (GpsRecord{1, static_cast<uint32_t>(k), (k + 3) * 10000000LL,
                                                (k + 2) * 10000000LL, (k + 4) * 10000000LL}));
    // A lower bound, since other waits of the thread count too: with a last index of 5, six fixes
    // need at least 6000 ms.
    EXPECT_GE(clock.SleptMs(), 1000 * (ring.GetLast() + 1)) << "one fix per second";
    EXPECT_EQ(model.GetVariableDouble("GPSQuality"), 1.0);
    const CMeasHWBoard board = PublishedBoard(model);
    EXPECT_EQ(board.serialNumber, "Simulation");
    EXPECT_EQ(board.version, "gpssim");
    EXPECT_EQ(board.versionDetail, "fw001");
}

TEST(GpsThreadSimulation, AReplayFileGivesNoReaderAndTheStartFails)
{
    CThreadTestModel model;
    CDataStandIn data(model);
    data.HoldBack(SystemState::Error);
    CThreadTestModel::UseFile(model.Gps(), "/nonexistent/gps.log");
    CDeviceThreadClock clock;
    CGpsThread thread;
    thread.UseClock(clock);
    thread.Init(&model, &model.Gps(), 0);
    CThreadRunner runner(thread);
    ASSERT_TRUE(model.Reach(SystemState::HwStandBy, SystemState::HwStandBy));
    // HwStart still ends in Idle although no reader was made; the missing reader becomes an error
    // only when Start is requested.
    ASSERT_TRUE(model.Reach(SystemState::HwStart, SystemState::Idle));
    EXPECT_EQ(thread.GetReader(), nullptr);
    ASSERT_TRUE(model.ChangeState(SystemState::Start));
    ASSERT_TRUE(WaitUntil([&] { return model.GetNotificationCount() > 0; }));
    runner.Stop();
    EXPECT_EQ(model.GetRequestedState(), SystemState::Error);
    EXPECT_EQ(model.GetNotification(0)->GetText(), "Fatal error during Device processing!");
}
