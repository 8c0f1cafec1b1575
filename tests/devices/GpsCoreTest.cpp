// The real program on a copy of the shipped data folder whose GPS01 is a receiver (the card and the cameras
// stay simulated): a feeder replays a real multi-system receiver's log (GN talkers, RTK and differential
// fixes) and then a real receiver's epochs without a fix, round and round, over the serial port (a
// pseudo-terminal) or UDP. The operator measures a few seconds; the stored GPS channels, read back through
// the product's loader, hold the log's positions with their qualities, and quality 0 without a position
// where the fix was lost.
#include "GgaText.h"
#include "NmeaLogCases.h"
#include "NmeaLogFiles.h"

#include "support/GpsFeeder.h"
#include "support/OwnLoopbackHost.h"
#include "support/PseudoTerminal.h"
#include "support/RealCore.h"
#include "support/StoredChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace realcore;

// Not in the anonymous namespace: the test classes derive from the fixture in a unity build.
namespace gpscoretest {

enum class GpsLink { Serial, Udp };

inline std::string NameOf(GpsLink link)
{
    return link == GpsLink::Serial ? "SerialPort" : "Udp";
}

inline void PrintTo(GpsLink link, std::ostream* out)
{
    *out << NameOf(link);
}

class GpsCoreTest : public ::testing::TestWithParam<GpsLink> {};

}  // namespace gpscoretest

using namespace gpscoretest;

namespace {

// The serial port the configuration names; the core finds the pseudo-terminal through TVK_COM5.
constexpr int kGpsComNumber = 5;
// 2.5 times the log's own 10 Hz: 30 fixes (1.2 s), then 20 epochs without a fix (0.8 s, some three steps
// of the simulated trolley), round and round.
constexpr auto kEpochPeriod = std::chrono::milliseconds(40);
constexpr size_t kFixEpochs = 30;
constexpr size_t kNoFixEpochs = 20;
// A whole round plus a fix phase and some spare: wherever the measurement starts in the round, a fix and
// its loss both fall inside it.
constexpr auto kMeasuring = std::chrono::milliseconds(4000);
constexpr int kMeasurementAttempts = 8;

// The epochs of the multi-system receiver whose positions come from a GNGGA.
std::vector<std::string> MultiSystemFixEpochs()
{
    const std::string log = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / "nmea-rtk.log");
    std::vector<std::string> epochs;
    for (const std::string& epoch : gpsfeed::NmeaEpochs(log))
        if (epoch.find("$GNGGA,") != std::string::npos && epochs.size() < kFixEpochs)
            epochs.push_back(epoch);
    return epochs;
}

// A receiver before its first fix: its GGAs have quality 0 and neither time nor position. Each epoch also
// carries a void RMC without time or date, as receivers of that kind send it.
std::vector<std::string> NoFixEpochs()
{
    const std::string log = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / "hemi.log");
    std::vector<std::string> epochs;
    for (const std::string& epoch : gpsfeed::NmeaEpochs(log))
        if (epoch.find("$GPGGA,,,,,,0,") != std::string::npos && epochs.size() < kNoFixEpochs)
            epochs.push_back(epoch + "$GPRMC,,V,,,,,,,,,,N*53\r\n");
    return epochs;
}

// The values of every GGA of the epochs.
std::set<ggatext::GgaValues> GgaValuesOf(const std::vector<std::string>& epochs)
{
    std::set<ggatext::GgaValues> values;
    for (const std::string& epoch : epochs)
        for (const std::string& line : gpsfeed::Lines(epoch))
            if (ggatext::GgaStart(line) != std::string::npos)
                values.insert(ggatext::ValuesOf(line.substr(ggatext::GgaStart(line))));
    return values;
}


// One receiver and the configuration that points GPS01 at it.
struct Receiver {
    std::unique_ptr<CPseudoTerminal> terminal;
    std::unique_ptr<gpsfeed::UdpSentenceLink> udp;
    gpsfeed::SentenceSink sink;
    std::string connection;
    std::map<std::string, std::string> environment;
};

Receiver MakeReceiver(GpsLink link)
{
    Receiver receiver;
    if (link == GpsLink::Serial) {
        receiver.terminal = std::make_unique<CPseudoTerminal>();
        receiver.sink = gpsfeed::SerialSentenceLink(*receiver.terminal).Sink();
        receiver.connection = "<ConnectionInfo Enabled=\"1\" DeviceType=\"GPS\" Name=\"GPS01\" Type=\"RS232\">"
                              "<Port>COM" + std::to_string(kGpsComNumber) + "</Port><Speed>115200</Speed>"
                              "<Sampling domain=\"TIME\" Units=\"Hz\">10</Sampling></ConnectionInfo>";
        receiver.environment["TVK_COM" + std::to_string(kGpsComNumber)] = receiver.terminal->SlavePath();
        return receiver;
    }
    // The core binds the NMEA port on an address of this test's own, where no other process can take it;
    // the receiver sends there from a port that the system chose.
    receiver.udp = std::make_unique<gpsfeed::UdpSentenceLink>(OwnLoopbackHost(), gpsfeed::kNmeaUdpPort);
    receiver.sink = receiver.udp->Sink();
    const std::string host = receiver.udp->Host();
    receiver.connection = "<ConnectionInfo Enabled=\"1\" DeviceType=\"GPS\" Name=\"GPS01\" Type=\"ETH\">"
                          "<Protocol>UDP</Protocol><SourceAddress>" + host + "</SourceAddress>"
                          "<SourcePort>" + std::to_string(gpsfeed::kNmeaUdpPort) + "</SourcePort>"
                          "<DestinationAddress>" + host + "</DestinationAddress>"
                          "<DestinationPort>" + std::to_string(receiver.udp->Port()) + "</DestinationPort>"
                          "<Sampling domain=\"TIME\" Units=\"Hz\">10</Sampling></ConnectionInfo>";
    return receiver;
}

// The epochs with every line ended by CR CR LF, as a family of receiver modules ends its sentences.
std::vector<std::string> WithCrCrLf(const std::vector<std::string>& epochs)
{
    std::vector<std::string> ended;
    for (const std::string& epoch : epochs) {
        std::string text;
        for (std::string line : gpsfeed::Lines(epoch)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            text += line + "\r\r\n";
        }
        ended.push_back(text);
    }
    return ended;
}

// A GGA or RMC line with its hemisphere letters left empty and the checksum that its new text needs.
std::string WithoutHemispheres(const std::string& line)
{
    const size_t dollar = line.find('$');
    const size_t star = line.find('*');
    const std::string formatter = gpsfeed::Formatter(line);
    if (dollar == std::string::npos || star == std::string::npos || (formatter != "GGA" && formatter != "RMC"))
        return line;
    std::vector<std::string> fields = ggatext::Fields(line.substr(dollar, star - dollar));
    for (size_t letter : formatter == "GGA" ? std::vector<size_t>{3, 5} : std::vector<size_t>{4, 6})
        if (letter < fields.size())
            fields[letter].clear();
    std::string body;
    for (const std::string& field : fields)
        body += (body.empty() ? "" : ",") + field;
    unsigned sum = 0;
    for (size_t i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", sum);
    return body + "*" + checksum + "\r\n";
}

std::string LinkName(const ::testing::TestParamInfo<GpsLink>& info)
{
    return NameOf(info.param);
}

// How much of the receiver's rounds the steps of the measurements caught.
struct GpsCoverage {
    int steps = 0;
    int stepsWithFix = 0;
    int stepsWhereTheFixWasLost = 0;
    int stepsSouth = 0;

    bool Reaches(const GpsCoverage& wanted) const
    {
        return steps >= wanted.steps && stepsWithFix >= wanted.stepsWithFix &&
               stepsWhereTheFixWasLost >= wanted.stepsWhereTheFixWasLost;
    }
    void Add(const GpsCoverage& more)
    {
        steps += more.steps;
        stepsWithFix += more.stepsWithFix;
        stepsWhereTheFixWasLost += more.stepsWhereTheFixWasLost;
        stepsSouth += more.stepsSouth;
    }
};

// Checks every stored step of a measurement against the log: a position only from a fix the receiver sent,
// zeros without a fix, the newest GPS record in each step.
GpsCoverage CheckStoredGps(const std::string& dataRoot, const std::string& measurement,
                           const std::set<ggatext::GgaValues>& logFixes)
{
    StoredChannels stored(dataRoot, measurement);
    const std::vector<int64_t> quality = stored.Raw("GPSQuality");
    const std::vector<int64_t> latitude = stored.Raw("GPSLat");
    const std::vector<int64_t> longitude = stored.Raw("GPSLon");
    const std::vector<int64_t> altitude = stored.Raw("GPSAlt");
    const std::vector<int64_t> counter = stored.Raw("GPSCnt");
    EXPECT_TRUE(std::is_sorted(counter.begin(), counter.end())) << "each step holds the newest GPS record";

    GpsCoverage coverage;
    coverage.steps = stored.StepCount();
    bool hadFix = false;
    for (int step = 0; step < stored.StepCount(); ++step) {
        const ggatext::GgaValues values{static_cast<int>(quality[step]), latitude[step], longitude[step],
                                        altitude[step]};
        SCOPED_TRACE("step " + std::to_string(step) + ": quality " + std::to_string(values.quality) + ", lat " +
                     std::to_string(values.latitude) + ", lon " + std::to_string(values.longitude));
        coverage.stepsSouth += values.latitude < 0 ? 1 : 0;
        if (values.quality != 0) {
            EXPECT_EQ(1u, logFixes.count(values)) << "a position the receiver did not send";
            ++coverage.stepsWithFix;
            hadFix = true;
            continue;
        }
        // Before the first record of the receiver a step holds zeros too; after a fix, quality 0 is a loss.
        EXPECT_EQ(0, values.latitude) << "no position stays current without a fix";
        EXPECT_EQ(0, values.longitude);
        EXPECT_EQ(0, values.altitude);
        coverage.stepsWhereTheFixWasLost += hadFix ? 1 : 0;
    }
    return coverage;
}

// The operator measures with GPS01 on a receiver that replays the round over the link, and measures again
// while the measurements so far caught less of the round than wanted: the simulated trolley walks as fast
// as its card thread gets the processor, so on a busy machine one measurement may hold too few steps. Every
// stored step is checked against the log's fixes; the core must tell nothing about the GPS.
GpsCoverage MeasureWithReceiver(GpsLink link, const std::vector<std::string>& round,
                                const std::set<ggatext::GgaValues>& logFixes, const GpsCoverage& wanted)
{
    CoreDataFolder folder;
    Receiver receiver = MakeReceiver(link);
    folder.SetConnection("GPS01", receiver.connection);
    gpsfeed::GpsFeeder feeder(round, kEpochPeriod, receiver.sink);
    feeder.Start();
    GpsCoverage coverage;
    {
        CoreProcess core(folder, "/meas", receiver.environment);
        GuiOperator gui(core);
        EXPECT_TRUE(gui.IsConnected());
        if (!gui.IsConnected())
            return coverage;
        gui.HwUp();
        for (int attempt = 0; attempt < kMeasurementAttempts && !coverage.Reaches(wanted); ++attempt) {
            gui.MeasureFor(kMeasuring);
            coverage.Add(CheckStoredGps(folder.Root(), folder.Measurements().back(), logFixes));
        }
        EXPECT_EQ(0, gui.Quit()) << core.Output();
        EXPECT_FALSE(gui.WasTold("GPS")) << gui.NotificationText();
    }
    feeder.Stop();
    EXPECT_GT(feeder.EpochsSent(), static_cast<int64_t>(round.size()));
    return coverage;
}

// The epoch with a NUL after the first two digits of its GGA's latitude ("48", NUL, "07.038"). A NUL
// changes no XOR, so the checksum still matches.
std::string WithNulInLatitude(const std::string& epoch)
{
    std::string text;
    for (std::string line : gpsfeed::Lines(epoch)) {
        const size_t gga = ggatext::GgaStart(line);
        if (gga != std::string::npos) {
            const size_t latitude = line.find(',', line.find(',', gga) + 1) + 1;
            line.insert(latitude + 2, 1, '\0');
        }
        text += line;
    }
    return text;
}

}  // namespace

TEST_P(GpsCoreTest, MultiSystemFixesAndALostFixReachTheStoredGpsChannels)
{
    TVK_NEED_NMEA_LOGS();
    const std::vector<std::string> fixEpochs = MultiSystemFixEpochs();
    const std::vector<std::string> noFixEpochs = NoFixEpochs();
    ASSERT_EQ(fixEpochs.size(), kFixEpochs);
    ASSERT_EQ(noFixEpochs.size(), kNoFixEpochs);
    std::vector<std::string> round = fixEpochs;
    round.insert(round.end(), noFixEpochs.begin(), noFixEpochs.end());
    const std::set<ggatext::GgaValues> logFixes = GgaValuesOf(fixEpochs);

    const GpsCoverage coverage = MeasureWithReceiver(GetParam(), round, logFixes, {10, 3, 1, 0});

    EXPECT_GE(coverage.steps, 10);
    EXPECT_GE(coverage.stepsWithFix, 3);
    EXPECT_GE(coverage.stepsWhereTheFixWasLost, 1);
}

INSTANTIATE_TEST_SUITE_P(GpsLinks, GpsCoreTest, ::testing::Values(GpsLink::Serial, GpsLink::Udp), LinkName);

// A receiver that ends every sentence with CR CR LF, and that now and then sends its fixes without their
// hemisphere letters. The core reads its fixes as from any receiver and stores none of the positions whose
// sign it cannot know (the log's positions are all north and west: a stored south latitude is one of them).
TEST(GpsCoreReceiverHabitsTest, CrCrLfLineEndsAreReadAndPositionsWithoutHemisphereAreNeverStored)
{
    TVK_NEED_NMEA_LOGS();
    const std::vector<std::string> fixEpochs = MultiSystemFixEpochs();
    ASSERT_EQ(fixEpochs.size(), kFixEpochs);
    std::vector<std::string> round = fixEpochs;
    for (size_t epoch = 0; epoch < kNoFixEpochs; ++epoch) {
        std::string withoutHemispheres;
        for (const std::string& line : gpsfeed::Lines(fixEpochs[epoch]))
            withoutHemispheres += WithoutHemispheres(line);
        round.push_back(withoutHemispheres);
    }
    const std::vector<std::string> noFixEpochs = NoFixEpochs();
    round.insert(round.end(), noFixEpochs.begin(), noFixEpochs.end());
    round = WithCrCrLf(round);
    ASSERT_NE(round[kFixEpochs].find(",,"), std::string::npos);
    const std::set<ggatext::GgaValues> logFixes = GgaValuesOf(fixEpochs);

    const GpsCoverage coverage = MeasureWithReceiver(GpsLink::Serial, round, logFixes, {10, 3, 0, 0});
    EXPECT_GE(coverage.steps, 10);
    EXPECT_EQ(coverage.stepsSouth, 0) << "a position without its hemisphere was stored as south";
    EXPECT_GE(coverage.stepsWithFix, 3) << "the CR CR LF sentences gave no fix";
}

// A line that drops a bit now and then may turn a character into a NUL, which the checksum cannot see:
// every other fix of the receiver comes with a NUL inside its latitude. The core stores the receiver's
// undamaged fixes and never a position cut short at the NUL.
TEST(GpsCoreReceiverHabitsTest, SentencesWithANulAreNeverStored)
{
    TVK_NEED_NMEA_LOGS();
    const std::vector<std::string> fixEpochs = MultiSystemFixEpochs();
    ASSERT_EQ(fixEpochs.size(), kFixEpochs);
    std::vector<std::string> round;
    for (size_t epoch = 0; epoch < fixEpochs.size(); ++epoch)
        round.push_back(epoch % 2 == 1 ? WithNulInLatitude(fixEpochs[epoch]) : fixEpochs[epoch]);
    ASSERT_NE(round[1].find('\0'), std::string::npos);
    const std::vector<std::string> noFixEpochs = NoFixEpochs();
    round.insert(round.end(), noFixEpochs.begin(), noFixEpochs.end());

    const GpsCoverage coverage =
        MeasureWithReceiver(GpsLink::Serial, round, GgaValuesOf(fixEpochs), {10, 8, 0, 0});
    EXPECT_GE(coverage.stepsWithFix, 8) << "the undamaged fixes were not stored";
}
