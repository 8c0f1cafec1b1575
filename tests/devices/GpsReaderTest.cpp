// The GPS reader over its two links with fake receivers in the same process: a pseudo-terminal playing the
// serial receiver and a UDP socket on a loopback address playing the network one, both fed with real receiver logs.
// The pumped clock lets the fake receiver send its next piece whenever the reader waits, so a whole log
// runs in one thread, in a fixed order, and the 3 s time-outs pass at once.
#include "NmeaLogCases.h"
#include "NmeaLogFiles.h"

#include "core/ZavException.h"
#include "devices/GpsReader.h"
#include "support/GpsFeeder.h"
#include "support/LoopbackPort.h"
#include "support/ManualClock.h"
#include "support/OwnLoopbackHost.h"
#include "support/PseudoTerminal.h"
#include "support/PumpedClock.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

const char kGga[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const char kGsv[] = "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\r\n";

// Marks a time or date that no sentence of the line carried: the reader then shows the PC's present time.
constexpr const char* kPcTime = "PC";

// A fix as the tests compare it: the fields that come from the receiver, with its time of day (when a GGA
// or RMC was folded) and its date (when an RMC was), or kPcTime for either where the line left them out.
std::string Describe(const GpsInfo& fix, bool pcTimeOfDay, bool pcDate)
{
    char text[512];
    std::snprintf(text, sizeof text, "mask %d q %d type %d lat %.6f lon %.6f elev %.2f speed %.3f dir %.2f view %d use %d",
                  fix.mask, fix.quality, fix.fixType, fix.latitude, fix.longitude, fix.elevation, fix.speed,
                  fix.direction, fix.inView, fix.inUse);
    std::string description = text;
    if (fix.mask & (kNmeaGpgga | kNmeaGprmc)) {
        std::snprintf(text, sizeof text, " time %02d:%02d:%02d.%02d", fix.utc.hour, fix.utc.minute, fix.utc.second,
                      fix.utc.hundredth);
        description += pcTimeOfDay ? std::string(" time ") + kPcTime : std::string(text);
    }
    if (fix.mask & kNmeaGprmc) {
        std::snprintf(text, sizeof text, " date %d-%d-%d", fix.utc.year, fix.utc.month, fix.utc.day);
        description += pcDate ? std::string(" date ") + kPcTime : std::string(text);
    }
    return description;
}

// The fixes a log must give: the parser fed with the lines the reader cuts (up to an LF, or 255 bytes),
// one fix per line that yields a sentence. A time or date that no sentence of the line set keeps its mark.
std::vector<std::string> ExpectedFixes(const std::string& data)
{
    NmeaParser parser{};
    NmeaParserInit(&parser, kNmeaParserBufferBytes);
    std::vector<std::string> fixes;
    std::string line;
    auto parseLine = [&] {
        GpsInfo fix{};
        fix.fixType = 1;
        fix.utc.hour = -1;
        fix.utc.year = -1;
        if (NmeaParse(static_cast<int>(line.size()), line.data(), &parser, &fix) > 0)
            fixes.push_back(Describe(fix, fix.utc.hour == -1, fix.utc.year == -1));
        line.clear();
    };
    for (const char c : data) {
        if (c == '\n') {
            if (line.empty())
                continue;  // a lone LF is no line
            line += c;
            parseLine();
            continue;
        }
        line += c;
        if (static_cast<int>(line.size()) == CGpsReader::kLineLimitBytes)
            parseLine();
    }
    if (!line.empty())
        parseLine();
    NmeaParserDestroy(&parser);
    std::free(parser.buffer);
    return fixes;
}

int64_t CentisecondsOfDay(const NmeaTime& time)
{
    return ((int64_t{time.hour} * 60 + time.minute) * 60 + time.second) * 100 + time.hundredth;
}

// Whether the fix's time of day lies between two readings of the PC's time (across midnight too).
bool TimeOfDayBetween(const NmeaTime& time, const NmeaTime& before, const NmeaTime& after)
{
    const int64_t t = CentisecondsOfDay(time);
    const int64_t from = CentisecondsOfDay(before);
    const int64_t to = CentisecondsOfDay(after);
    return from <= to ? (from <= t && t <= to) : (t >= from || t <= to);
}

bool SameDate(const NmeaTime& a, const NmeaTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Reads fixes until the reader reports the silent receiver; every read must end in a fix or that report.
// Where the expected fix says the PC's time stands in, the fix's time must be the PC's at the read.
std::vector<std::string> ReadAllFixes(CGpsReader& reader, const std::vector<std::string>& expected)
{
    std::vector<std::string> fixes;
    for (;;) {
        GpsInfo fix{};
        NmeaTime before{};
        NmeaTime after{};
        try {
            NmeaTimeNow(&before);
            reader.ReadFix(fix);
            NmeaTimeNow(&after);
        } catch (const ZavRuntimeException& e) {
            EXPECT_EQ(e.message(), "GPS Read timeout");
            EXPECT_EQ(e.code(), 0);
            return fixes;
        }
        const std::string* wanted = fixes.size() < expected.size() ? &expected[fixes.size()] : nullptr;
        const bool pcTimeWanted = wanted != nullptr && wanted->find(std::string("time ") + kPcTime) != std::string::npos;
        const bool pcDateWanted = wanted != nullptr && wanted->find(std::string("date ") + kPcTime) != std::string::npos;
        fixes.push_back(Describe(fix, pcTimeWanted && TimeOfDayBetween(fix.utc, before, after),
                                 pcDateWanted && (SameDate(fix.utc, before) || SameDate(fix.utc, after))));
    }
}

// Splits a log into pieces of random size, as a receiver's writes or datagrams might cut it.
class CPieceFeeder {
public:
    CPieceFeeder(std::string data, unsigned seed, size_t maxPiece)
        : m_data(std::move(data)), m_random(seed), m_pieceLength(1, maxPiece)
    {
    }

    // Hands the next piece to `send`; false when the whole log has been sent.
    bool SendNext(const std::function<void(const char*, size_t)>& send)
    {
        if (m_sent >= m_data.size())
            return false;
        const size_t length = std::min(m_data.size() - m_sent, m_pieceLength(m_random));
        send(m_data.data() + m_sent, length);
        m_sent += length;
        return true;
    }

    bool AllSent() const { return m_sent == m_data.size(); }

private:
    std::string m_data;
    size_t m_sent = 0;
    std::mt19937 m_random;
    std::uniform_int_distribution<size_t> m_pieceLength;
};

// A receiver on a loopback address of the test's own: bound to a system-chosen port there, connected to
// the reader, which binds the NMEA port on the same address (no other process can take it meanwhile).
struct UdpReceiver {
    explicit UdpReceiver(CGpsReader& reader) : socket(Poco::Net::SocketAddress(OwnLoopbackHost(), 0), false, false)
    {
        const std::string host = socket.address().host().toString();
        reader.OpenUdp(host, gpsfeed::kNmeaUdpPort, host, socket.address().port());
        socket.connect(Poco::Net::SocketAddress(host, gpsfeed::kNmeaUdpPort));
    }

    void Send(const std::string& datagram) { socket.sendBytes(datagram.data(), static_cast<int>(datagram.size())); }

    Poco::Net::DatagramSocket socket;
};

constexpr int kSerialPortNumber = 47;

// A clock that notices a caller asking for the time again and again without ever waiting: it then jumps
// far ahead, so that a busy loop ends with a failed expectation instead of hanging the test.
class CBusyLoopDetectingClock : public CManualClock {
public:
    int64_t NowMs() const override
    {
        if (++m_readsWithoutSleep > kMaxReadsWithoutSleep) {
            m_busyLoop = true;
            m_readsWithoutSleep = 0;
            const_cast<CBusyLoopDetectingClock*>(this)->AdvanceMs(60000);
        }
        return CManualClock::NowMs();
    }

    void SleepMs(int64_t ms) override
    {
        m_readsWithoutSleep = 0;
        CManualClock::SleepMs(ms);
    }

    bool SawBusyLoop() const { return m_busyLoop; }

private:
    static constexpr int kMaxReadsWithoutSleep = 100000;
    mutable int m_readsWithoutSleep = 0;
    mutable bool m_busyLoop = false;
};

TEST(GpsReaderUdp, EveryRealLogGivesTheFixesOfItsLines)
{
    TVK_NEED_NMEA_LOGS();
    for (const auto& log : NmeaLogFiles::AllLogs()) {
        SCOPED_TRACE(log.filename().string());
        const std::string data = NmeaLogFiles::ReadLogData(log);
        CPumpedClock clock;
        CGpsReader reader(clock);
        UdpReceiver receiver(reader);
        CPieceFeeder feeder(data, 7, 600);
        clock.SetPump([&] {
            feeder.SendNext([&](const char* bytes, size_t n) { receiver.Send(std::string(bytes, n)); });
        });

        const std::vector<std::string> expected = ExpectedFixes(data);
        EXPECT_EQ(ReadAllFixes(reader, expected), expected);
        EXPECT_TRUE(feeder.AllSent());
    }
}

TEST(GpsReaderSerial, EveryRealLogGivesTheFixesOfItsLines)
{
    TVK_NEED_NMEA_LOGS();
    CPseudoTerminal receiver;
    receiver.ExportAs(kSerialPortNumber);
    for (const auto& log : NmeaLogFiles::AllLogs()) {
        SCOPED_TRACE(log.filename().string());
        const std::string data = NmeaLogFiles::ReadLogData(log);
        CPumpedClock clock;
        CGpsReader reader(clock);
        reader.OpenRs232(kSerialPortNumber, 4800, true, true);
        ASSERT_TRUE(reader.IsOpen());
        CPieceFeeder feeder(data, 11, 90);
        clock.SetPump([&] {
            feeder.SendNext([&](const char* bytes, size_t n) { receiver.Write(std::vector<uint8_t>(bytes, bytes + n)); });
        });

        const std::vector<std::string> expected = ExpectedFixes(data);
        EXPECT_EQ(ReadAllFixes(reader, expected), expected);
        EXPECT_TRUE(feeder.AllSent());
        reader.Close();
        EXPECT_FALSE(reader.IsOpen());
    }
}

TEST(GpsReaderUdp, SilentReceiverTimesOutAfterThreeSecondsWaitingNotPolling)
{
    CBusyLoopDetectingClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    GpsInfo fix{};
    try {
        reader.ReadFix(fix);
        FAIL() << "a silent receiver gave a fix";
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ(e.message(), "GPS Read timeout");
    }
    EXPECT_FALSE(clock.SawBusyLoop()) << "the reader asked the link again and again without waiting";
    EXPECT_GE(clock.NowMs(), CGpsReader::kReadTimeoutMs);
    EXPECT_LE(clock.NowMs(), CGpsReader::kReadTimeoutMs + 10);
}

TEST(GpsReaderSerial, SilentReceiverTimesOutWithinTheReadTimeOutOfThePort)
{
    CPseudoTerminal receiver;
    receiver.ExportAs(kSerialPortNumber);
    CManualClock clock;
    CGpsReader reader(clock);
    reader.OpenRs232(kSerialPortNumber, 9600, true, true);
    GpsInfo fix{};
    EXPECT_THROW(reader.ReadFix(fix), ZavRuntimeException);
    EXPECT_GE(clock.NowMs(), CGpsReader::kReadTimeoutMs);
    EXPECT_LE(clock.NowMs(), CGpsReader::kReadTimeoutMs + 1500 + 10) << "at most one read time-out of the port more";
}

TEST(GpsReaderUdp, ALineWithoutSentenceNeverRepeatsAnOlderLine)
{
    // Ten junk bytes move the GPGGA of the first line to offset 10; the short second line leaves it
    // behind its own bytes in the line buffer, where it must not be parsed again.
    CManualClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    receiver.Send(std::string("0123456789") + kGga);
    receiver.Send("x\n");

    GpsInfo fix{};
    reader.ReadFix(fix);
    EXPECT_EQ(fix.mask, kNmeaGpgga);
    EXPECT_THROW(reader.ReadFix(fix), ZavRuntimeException);
}

TEST(GpsReaderUdp, EachFixHoldsTheSentencesOfOneLine)
{
    CManualClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    receiver.Send(std::string(kGsv) + kGsv + kGga);

    for (const int32_t mask : {kNmeaGpgsv, kNmeaGpgsv, kNmeaGpgga}) {
        GpsInfo fix{};
        reader.ReadFix(fix);
        EXPECT_EQ(fix.mask, mask);
    }
    GpsInfo fix{};
    EXPECT_THROW(reader.ReadFix(fix), ZavRuntimeException) << "nothing more arrives";
}

TEST(GpsReaderUdp, ReadLineCutsAtLineFeedAndLimit)
{
    CManualClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    char line[CGpsReader::kLineBufferBytes];

    receiver.Send("\nabc\n");
    EXPECT_FALSE(reader.ReadLine(line, CGpsReader::kLineLimitBytes)) << "a lone LF";
    ASSERT_TRUE(reader.ReadLine(line, CGpsReader::kLineLimitBytes));
    EXPECT_STREQ(line, "abc\n");
    EXPECT_EQ(reader.LastLineBytes(), 4);

    receiver.Send(std::string(300, 'A') + "\n");
    ASSERT_TRUE(reader.ReadLine(line, CGpsReader::kLineLimitBytes));
    EXPECT_EQ(reader.LastLineBytes(), CGpsReader::kLineLimitBytes) << "a line reaching the limit has no LF";
    ASSERT_TRUE(reader.ReadLine(line, CGpsReader::kLineLimitBytes));
    EXPECT_EQ(reader.LastLineBytes(), 300 - CGpsReader::kLineLimitBytes + 1);

    EXPECT_FALSE(reader.ReadLine(line, 0));
}

TEST(GpsReaderUdp, FlushInDropsWaitingInput)
{
    CManualClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    receiver.Send(kGga);
    reader.FlushIn();
    GpsInfo fix{};
    EXPECT_THROW(reader.ReadFix(fix), ZavRuntimeException);
}

TEST(GpsReader, OpenFailuresNameTheLink)
{
    CManualClock clock;
    CGpsReader reader(clock);
    ::setenv("TVK_COM48", "/nonexistent/gps-port", 1);
    try {
        reader.OpenRs232(48, 4800, true, true);
        FAIL() << "opened a port that does not exist";
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ(e.message(), "GpsReader:Init - cannot initialize RS232 connection!");
        ASSERT_NE(e.nested(), nullptr);
        EXPECT_EQ(e.nested()->message(), "RS232 CreateFile failed, see error code. (Open)");
    }
    EXPECT_FALSE(reader.IsOpen());

    try {
        reader.OpenUdp("not an address", 1, LoopbackHost(), 2);
        FAIL() << "opened a link on a bad address";
    } catch (const ZavRuntimeException& e) {
        EXPECT_EQ(e.message(), "GpsReader:Init - cannot initialize UDP connection!");
        EXPECT_NE(e.nested(), nullptr);
    }
    EXPECT_FALSE(reader.IsOpen());
}

TEST(GpsReader, WithoutLinkNothingIsOpenAndReadsTimeOut)
{
    CBusyLoopDetectingClock clock;
    CGpsReader reader(clock);
    EXPECT_FALSE(reader.IsOpen());
    reader.Close();
    reader.FlushIn();
    char line[CGpsReader::kLineBufferBytes];
    EXPECT_FALSE(reader.ReadLine(line, CGpsReader::kLineLimitBytes));
    GpsInfo fix{};
    EXPECT_THROW(reader.ReadFix(fix), ZavRuntimeException);
    EXPECT_FALSE(clock.SawBusyLoop());
}

TEST(GpsReader, CloseKeepsTheLinkUntilReset)
{
    CManualClock clock;
    CGpsReader reader(clock);
    UdpReceiver receiver(reader);
    EXPECT_TRUE(reader.IsOpen());
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    reader.Close();  // closing a closed link does nothing

    UdpReceiver again(reader);
    EXPECT_TRUE(reader.IsOpen());
    reader.Reset();
    EXPECT_FALSE(reader.IsOpen());
}

TEST(GpsReader, SimulationGivesGrowingFixesOnePeriodApart)
{
    CManualClock clock;
    CGpsReader reader(clock);
    EXPECT_EQ(reader.InitSimulation(1), 0);
    for (int i = 0; i < 2; ++i) {
        GpsInfo fix{};
        reader.ReadFix(fix);
        EXPECT_EQ(fix.mask, kNmeaGpgga);
        EXPECT_EQ(fix.quality, 1);
        EXPECT_EQ(fix.fixType, 1);
        EXPECT_DOUBLE_EQ(fix.latitude, 3.0 + i);
        EXPECT_DOUBLE_EQ(fix.longitude, 2.0 + i);
        EXPECT_DOUBLE_EQ(fix.elevation, 4.0 + i);
        EXPECT_GE(fix.utc.year, 124);
        EXPECT_EQ(clock.SleptMs(), 1000 * (i + 1));
    }

    EXPECT_EQ(reader.InitSimulation(5), 0);
    GpsInfo fix{};
    reader.ReadFix(fix);
    EXPECT_DOUBLE_EQ(fix.latitude, 3.0) << "a new simulation starts over";
    EXPECT_EQ(clock.SleptMs(), 2000 + 5000);
}

}  // namespace
