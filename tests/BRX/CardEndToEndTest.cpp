// The real program against the fake measuring card, once per link (TCP, UDP, pseudo-terminal): a copy of
// the shipped data folder whose cfg_zav.xml points BRX01 at the card, at 125 Hz, with the card's raw dump
// on; the operator brings the hardware up, measures a few seconds, stops and quits over the GUI link. What
// the card made is then compared with what the core stored: the raw dump holds every card record that the
// core took, none lost, none twice, in order, with the card's values; the wheel channel files hold the
// card's counts. The records the card sent after the core's last read of the measurement are not taken: the
// stop ends the dump before it ends the card's stream. How many those are depends on how far the core's
// reading lags behind the card, which a busy machine sets at will; so the core's own count of the records
// it took, in its log, is what the dump must hold.
//
// Each case may strike the stream with one fault (a damaged CRC, bytes lost, a datagram cut short, a
// status report, a stall, a TCP reset or end); the measurement must go on and lose nothing. The card notes
// when the core asked for the stream again and when the stream was back in step; the times are printed.
#include "FakeCardServer.h"
#include "FakeCardSamples.h"

#include "support/RealCore.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

namespace {

// The card's ring of 32768 bytes holds some 6 s of records at this rate: enough for the core to recover
// from a fault and read the backlog also on a busy machine (at 250 Hz, some 3 s, which a loaded machine's
// UDP recovery sometimes outran).
constexpr int kSamplingHz = 125;
constexpr int kComNumber = 3;
// The fault strikes about 1.2 s into the measurement (two records per packet, 62.5 packets a second).
constexpr uint64_t kFaultPacket = 75;
constexpr int kStallMs = 1000;
// Measured at least this long, and on until the stream has been back in step for a moment.
constexpr auto kMeasureAtLeast = std::chrono::milliseconds(2500);
constexpr auto kInStepBeforeStop = std::chrono::milliseconds(500);
constexpr auto kRecoveryLimit = std::chrono::seconds(15);
constexpr int64_t kPulsesPerStep = 250;

struct CardCase {
    const char* name;
    FakeCardLink link;
    bool withFault;
    FakePacketFault fault;
    // The time the core lets the link settle before it asks for the stream again, which it promises over UDP
    // (2 s): the least time from the fault to the restart. The most is a generous kRecoveryLimit, since a
    // busy machine may delay any recovery.
    int64_t settleMs;
};

const CardCase kCases[] = {
    {"Tcp_NoFault", FakeCardLink::Tcp, false, FakePacketFault::BadCrc, 0},
    {"Tcp_BadCrc", FakeCardLink::Tcp, true, FakePacketFault::BadCrc, 0},
    {"Tcp_DroppedBytes", FakeCardLink::Tcp, true, FakePacketFault::DroppedBytes, 0},
    {"Tcp_StatusReport", FakeCardLink::Tcp, true, FakePacketFault::InternalError, 0},
    {"Tcp_Stall", FakeCardLink::Tcp, true, FakePacketFault::Stall, 0},
    {"Tcp_Reset", FakeCardLink::Tcp, true, FakePacketFault::ConnectionReset, 0},
    {"Tcp_EndOfStream", FakeCardLink::Tcp, true, FakePacketFault::EndOfStream, 0},
    {"Pty_NoFault", FakeCardLink::Pty, false, FakePacketFault::BadCrc, 0},
    {"Pty_BadCrc", FakeCardLink::Pty, true, FakePacketFault::BadCrc, 0},
    {"Pty_DroppedBytes", FakeCardLink::Pty, true, FakePacketFault::DroppedBytes, 0},
    {"Pty_StatusReport", FakeCardLink::Pty, true, FakePacketFault::InternalError, 0},
    {"Pty_Stall", FakeCardLink::Pty, true, FakePacketFault::Stall, 0},
    {"Udp_NoFault", FakeCardLink::Udp, false, FakePacketFault::BadCrc, 0},
    {"Udp_BadCrc", FakeCardLink::Udp, true, FakePacketFault::BadCrc, 2000},
    {"Udp_TruncatedDatagram", FakeCardLink::Udp, true, FakePacketFault::TruncatedDatagram, 2000},
};

std::string CardConnection(const CFakeCardServer& card)
{
    const std::string head = "<ConnectionInfo Enabled=\"1\" DeviceType=\"BRX\" Name=\"BRX01\" ";
    const std::string sampling =
        "<Sampling domain=\"TIME\" Units=\"Hz\">" + std::to_string(kSamplingHz) + "</Sampling></ConnectionInfo>";
    switch (card.Link()) {
    case FakeCardLink::Tcp:
        return head + "Type=\"ETH\"><Protocol>TCP</Protocol><Address>" + card.Host() + "</Address><Port>" +
               std::to_string(card.CardPort()) + "</Port>" + sampling;
    case FakeCardLink::Udp:
        return head + "Type=\"ETH\"><Protocol>UDP</Protocol><SourceAddress>" + card.Host() +
               "</SourceAddress><SourcePort>" + std::to_string(card.DriverPort()) +
               "</SourcePort><DestinationAddress>" + card.Host() + "</DestinationAddress><DestinationPort>" +
               std::to_string(card.CardPort()) + "</DestinationPort>" + sampling;
    case FakeCardLink::Pty:
        return head + "Type=\"RS232\"><Port>COM" + std::to_string(kComNumber) + "</Port><Speed>115200</Speed>" +
               sampling;
    }
    return "";
}

std::string FindFile(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    return Poco::File(path).exists() ? path : std::string();
}

// The stored values of an INT64 channel file: the 8192-byte head, then one value per step.
std::vector<int64_t> ChannelValues(const std::string& path)
{
    constexpr size_t kHeadBytes = 8192;
    const std::string text = CoreDataFolder::ReadText(path);
    std::vector<int64_t> values;
    for (size_t at = kHeadBytes; at + 8 <= text.size(); at += 8) {
        int64_t value = 0;
        std::memcpy(&value, text.data() + at, 8);
        values.push_back(value);
    }
    return values;
}

// The number of card records the core says it took in the measurement: the statistics line that the card
// thread logs at the stop ("BRX01 - Samples : <n>, ..."); -1 when the log holds none or more than one.
int64_t RecordsTheCoreTook(const CoreDataFolder& folder)
{
    const std::regex statistics("BRX01 - Samples : ([0-9]+), Time : ");
    const std::string log = folder.MainLogText();
    int64_t taken = -1;
    int lines = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), statistics), end; it != end; ++it, ++lines)
        taken = std::stoll((*it)[1].str());
    return lines == 1 ? taken : -1;
}

int64_t MsAfter(int64_t fromUs, int64_t toUs)
{
    return toUs < 0 ? -1 : (toUs - fromUs) / 1000;
}

// Prints how long the core took from the fault to the restart of the stream, to the stream back in step
// and (TCP) to the new connection, and holds the first or the last against the settling time the core
// promises and the generous limit of a recovery.
void ExpectRecoveryInTime(const CardCase& param, const FakeFaultTiming& timing, const std::vector<int64_t>& acceptedUs)
{
    int64_t reconnectedUs = -1;
    for (int64_t at : acceptedUs)
        if (reconnectedUs < 0 && at > timing.struckUs)
            reconnectedUs = at;
    const int64_t restartMs = MsAfter(timing.struckUs, timing.restartUs);
    const int64_t reconnectMs = MsAfter(timing.struckUs, reconnectedUs);
    std::cout << "[ timing ] " << param.name << ": restart after " << restartMs << " ms, in step after "
              << MsAfter(timing.struckUs, timing.caughtUpUs) << " ms, reconnected after " << reconnectMs << " ms\n";
    const int64_t limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(kRecoveryLimit).count();
    if (!param.withFault || param.fault == FakePacketFault::Stall)
        return;  // the stream goes on by itself: nothing is restarted
    if (param.fault == FakePacketFault::ConnectionReset || param.fault == FakePacketFault::EndOfStream) {
        EXPECT_GE(reconnectMs, 0);
        EXPECT_LE(reconnectMs, limitMs) << "from the break to the new connection";
        return;
    }
    EXPECT_GE(restartMs, param.settleMs) << "from the fault to the restart of the stream: the link did not settle";
    EXPECT_LE(restartMs, limitMs) << "from the fault to the restart of the stream";
}

// What the card made and sent, read after the measurement.
struct CardOutcome {
    FakeMuxSchema schema;
    uint64_t made = 0;
    uint64_t lost = 0;
    uint64_t sent = 0;
    std::vector<FakeFaultTiming> timings;
};

CardOutcome OutcomeOf(CFakeCardServer& card)
{
    CardOutcome outcome;
    card.WithCard([&](CFakeCard& fake) {
        outcome.schema = fake.Schema();
        outcome.made = fake.SamplesMade();
        outcome.lost = fake.SamplesLost();
        outcome.sent = fake.RecordsSent();
        outcome.timings = fake.FaultTimings();
    });
    return outcome;
}

// Waits until the stream has been back in step after the fault for a moment (at once without a fault).
void MeasureUntilInStep(CFakeCardServer& card, bool withFault)
{
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasureAtLeast);
    const int64_t inStepForUs = std::chrono::microseconds(kInStepBeforeStop).count();
    while (withFault) {
        int64_t caughtUpUs = -1;
        card.WithCard([&](CFakeCard& fake) {
            for (const FakeFaultTiming& timing : fake.FaultTimings())
                caughtUpUs = timing.caughtUpUs;
        });
        if (caughtUpUs >= 0 && CFakeCard::NowUs() - caughtUpUs >= inStepForUs)
            return;
        if (std::chrono::steady_clock::now() - started > kRecoveryLimit) {
            ADD_FAILURE() << "the stream was not back in step within the limit";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The raw dump holds per card record the first encoder counter as received, then the sample: record n
// must be the card's sample n. Returns the number of records stored.
uint64_t ExpectDumpHoldsTheCardsSamples(const std::string& measurement, const FakeMuxSchema& schema)
{
    const std::string path = FindFile(measurement, "Channels_BRX01_dump.dat");
    EXPECT_FALSE(path.empty()) << "no raw dump in " << measurement;
    const std::string dump = CoreDataFolder::ReadText(path);
    const size_t entryBytes = 2 + static_cast<size_t>(schema.SampleBytes());
    EXPECT_EQ(0u, dump.size() % entryBytes) << dump.size();
    const uint64_t stored = dump.size() / entryBytes;
    const uint8_t firstEncoder = schema.channels[schema.adCount];
    for (uint64_t n = 0; n < stored; ++n) {
        std::vector<uint8_t> expected;
        fakecard::PutLe16(expected, static_cast<uint64_t>(fakecard::EncoderCount(firstEncoder, n)));
        const std::vector<uint8_t> sample = fakecard::Sample(schema, n);
        expected.insert(expected.end(), sample.begin(), sample.end());
        if (std::memcmp(expected.data(), dump.data() + n * entryBytes, entryBytes) != 0) {
            ADD_FAILURE() << "stored record " << n << " is not the card's sample " << n;
            return n;
        }
    }
    return stored;
}

// The wheels' channel files hold per 0.25 m step the highest count of the step (the test's calibration
// makes a pulse 1 mm): the card's counts run on two pulses per sample, so step k ends at 250 (k + 1) - 2.
void ExpectWheelChannelsHoldTheCardsCounts(const std::string& measurement, uint64_t stored)
{
    for (const char* channel : {"BRX01_irc_000", "BRX01_irc_001"}) {
        SCOPED_TRACE(channel);
        const std::string path = FindFile(measurement, std::string("Channel_TVK_") + channel + ".dat");
        ASSERT_FALSE(path.empty());
        const std::vector<int64_t> counts = ChannelValues(path);
        const int64_t lastCount = fakecard::EncoderCount(0, stored - 1);
        EXPECT_GE(static_cast<int64_t>(counts.size()) + 1, lastCount / kPulsesPerStep);
        for (size_t k = 0; k < counts.size(); ++k)
            ASSERT_EQ(kPulsesPerStep * static_cast<int64_t>(k + 1) - 2, counts[k]) << "step " << k;
    }
}

class CardEndToEndTest : public ::testing::TestWithParam<CardCase> {};

}  // namespace

TEST_P(CardEndToEndTest, EveryRecordTheCardMadeIsStoredOnceInOrder)
{
    const CardCase& param = GetParam();
    CFakeCardServer card(param.link, kStallMs);
    if (param.withFault)
        card.WithCard([&](CFakeCard& fake) { fake.AddPacketFault(kFaultPacket, param.fault); });

    CoreDataFolder folder;
    folder.SetConnection("BRX01", CardConnection(card));
    folder.ReplaceInConfig("<DebugVNX>4</DebugVNX>", "<DebugVNX>4</DebugVNX>\n        <DumpBRX>1</DumpBRX>");
    // A pulse of 1 mm in the test's calibration makes a step a whole number of pulses.
    for (int wheel = 0; wheel < 2; ++wheel)
        folder.ReplaceInConfig("<k>0.004</k>", "<k>0.001</k>");
    std::map<std::string, std::string> environment;
    if (param.link == FakeCardLink::Pty)
        environment["TVK_COM" + std::to_string(kComNumber)] = card.SlavePath();

    CoreProcess core(folder, "/meas", environment);
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
    MeasureUntilInStep(card, param.withFault);
    EXPECT_EQ("Measuring", gui.State()) << gui.NotificationText();
    ASSERT_NO_FATAL_FAILURE(gui.StopMeasurement());
    EXPECT_EQ(0, gui.Quit()) << core.Output();

    const CardOutcome outcome = OutcomeOf(card);
    EXPECT_EQ(0u, outcome.lost) << "samples the card's full ring could not keep";
    ASSERT_TRUE(outcome.schema.Known());
    ASSERT_EQ(39, outcome.schema.SampleBytes()) << "16 analogue, 3 encoder and 1 digital channel";
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());

    const uint64_t stored = ExpectDumpHoldsTheCardsSamples(measurements[0], outcome.schema);
    EXPECT_LE(stored, outcome.sent) << "stored more than the card sent";
    EXPECT_EQ(RecordsTheCoreTook(folder), static_cast<int64_t>(stored))
        << "records the core took but did not store (the card sent " << outcome.sent << ")";
    ASSERT_GE(stored, static_cast<uint64_t>(kSamplingHz * 2)) << "the card made " << outcome.made;
    ExpectWheelChannelsHoldTheCardsCounts(measurements[0], stored);
    for (const FakeFaultTiming& timing : outcome.timings)
        ExpectRecoveryInTime(param, timing, card.AcceptedUs());
}

INSTANTIATE_TEST_SUITE_P(Links, CardEndToEndTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });
