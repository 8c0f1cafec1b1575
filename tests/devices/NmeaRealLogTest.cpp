// The NMEA parser on real receiver logs: every log gives the same sentences whether it arrives whole, byte
// by byte or split at random places, and the positions and times it reads agree with an independent
// decoder's output for the same logs (the .chk files).
#include "NmeaLogCases.h"
#include "NmeaLogFiles.h"

#include "devices/NmeaParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Two of these are equal only if the type code and the whole record match. ParseInPieces fills one
// for each sentence the queue hands out, so a vector of them is the full result of one parse and
// can be compared with the result of another split.
struct FoldedSentence {
    int type;
    GpsInfo info;  // this sentence alone, folded into a cleared record
};

// The records are compared byte for byte, so padding counts too, and 0.0 differs from -0.0. This
// is stricter than a tolerance: two parses of the same text must leave identical bits.
bool operator==(const FoldedSentence& a, const FoldedSentence& b)
{
    return a.type == b.type && std::memcmp(&a.info, &b.info, sizeof(GpsInfo)) == 0;
}

// Feeds the text in pieces that end at the given offsets and folds every accepted sentence on its own.
std::vector<FoldedSentence> ParseInPieces(const std::string& text, const std::vector<size_t>& pieceEnds)
{
    NmeaParser parser{};
    // EXPECT rather than ASSERT, because the ASSERT macros of GoogleTest return without a value
    // and so do not compile in a function that returns a vector.
    EXPECT_EQ(NmeaParserInit(&parser, kNmeaParserBufferBytes), 0);
    std::vector<FoldedSentence> sentences;
    size_t start = 0;
    for (const size_t end : pieceEnds) {
        // Pushes the bytes from start up to, but not including, end. The offsets must rise, and
        // the last must equal the text's length, or the tail is never fed.
        NmeaPush(&parser, text.data() + start, static_cast<int>(end - start));
        start = end;
        // The queue is emptied after each push, before more bytes go in. A piece may complete no
        // sentence, one or several, so the loop runs until the type comes back as 0.
        for (;;) {
            // A new cleared record for each pop keeps values of an earlier sentence out of this
            // one. The tests below rely on that when they read the quality of a single sentence.
            FoldedSentence sentence{};
            sentence.type = NmeaPopSentence(&parser, &sentence.info);
            if (sentence.type == 0)
                break;
            sentences.push_back(sentence);
        }
    }
    NmeaParserDestroy(&parser);
    // The pointer is read from the struct after the destroy call, so by then it must be null or
    // still own memory that std::free may release.
    std::free(parser.buffer);
    return sentences;
}

// Gives rising end offsets for ParseInPieces, with pieces of 1 to maxPiece bytes. With length 10
// and draws of 4, 5 and 6 the ends are 4, 9 and 10. A length of 0 gives no pieces. The seed fixes
// the sequence, so a failing split can be repeated with the seed named in the message.
std::vector<size_t> RandomPieceEnds(size_t length, unsigned seed, size_t maxPiece)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pieceLength(1, maxPiece);
    std::vector<size_t> ends;
    for (size_t end = 0; end < length;) {
        // The clamp makes the last end equal the length exactly, which both ends the loop and
        // ensures that the whole text is fed.
        end = std::min(length, end + pieceLength(random));
        ends.push_back(end);
    }
    return ends;
}

// A type that never occurs gets no entry, not an entry of 0. Expected maps must therefore leave
// absent types out, and an empty map means that nothing was accepted.
std::map<int, int> CountByType(const std::vector<FoldedSentence>& sentences)
{
    std::map<int, int> counts;
    for (const FoldedSentence& sentence : sentences)
        ++counts[sentence.type];
    return counts;
}

TEST(NmeaRealLogs, EveryLogGivesTheSameSentencesHoweverItIsSplit)
{
    TVK_NEED_NMEA_LOGS();
    const auto logs = NmeaLogFiles::AllLogs();
    // Without this check an empty list of logs would let the loop below pass without comparing
    // anything.
    ASSERT_GE(logs.size(), 15u) << "peers folder not found at " << NmeaLogFiles::LogFolder();
    for (const auto& log : logs) {
        SCOPED_TRACE(log.filename().string());
        const std::string data = NmeaLogFiles::ReadLogData(log);
        // The reference result: one piece that ends at the end of the data, so the parser gets the
        // log in a single push.
        const auto whole = ParseInPieces(data, {data.size()});

        // Ends of 1, 2, 3 and so on up to the size, so a sentence is always put together from as
        // many pushes as it has characters.
        std::vector<size_t> everyByte;
        for (size_t end = 1; end <= data.size(); ++end)
            everyByte.push_back(end);
        EXPECT_TRUE(ParseInPieces(data, everyByte) == whole) << "byte by byte";

        for (unsigned seed = 1; seed <= 20; ++seed) {
            // Even seeds cut pieces of at most 7 bytes, so that sentences are spread over many
            // pushes. Odd seeds allow up to 700 bytes, so that one push can hold several sentences
            // and the start of another.
            const size_t maxPiece = seed % 2 == 0 ? 7 : 700;
            EXPECT_TRUE(ParseInPieces(data, RandomPieceEnds(data.size(), seed, maxPiece)) == whole) << "seed " << seed;
        }
    }
}

// What each log must yield: clean logs every sentence of the five kinds, faulty ones all but the faulty.
TEST(NmeaRealLogs, CleanSentencesAreAllAcceptedAndFaultyOnesDropped)
{
    TVK_NEED_NMEA_LOGS();
    struct Case {
        const char* log;
        // Type code to number of accepted sentences, in the form CountByType returns.
        std::map<int, int> accepted;
        const char* why;
    };
    // The counts are what remains after the faults named beside them: garmin48 has 22 GPGSVs, one
    // is dropped for its checksum, and 21 are expected under type 4.
    const Case cases[] = {
        {"bn-9015.log", {{1, 10}, {2, 10}, {4, 30}, {8, 10}, {16, 10}}, "clean, CR LF"},
        {"haicom-305N.log", {{1, 73}, {2, 26}, {4, 79}, {8, 74}},
         "bare LF; its GPVTGs leave out the 'M' of the magnetic track, which the parser requires"},
        {"hp58534a.log", {}, "no sentence carries a checksum"},
        {"garmin48.log", {{1, 7}, {2, 7}, {4, 21}, {8, 7}}, "one of its 22 GPGSVs ends with a one-digit checksum"},
        {"triton400.log", {{1, 4}, {2, 3}, {4, 12}, {8, 4}}, "one GPGGA is cut short by a GPGLL"},
        {"hab-gpspi.log", {{1, 3}, {2, 6}, {4, 21}, {8, 3}, {16, 3}}, "GN positions, GP and GL satellites in view"},
        {"nmea-rtk.log", {{1, 122}, {8, 122}}, "GN and GP talkers in turn"},
        {"st-teseo-liv4f.log", {{1, 12}, {2, 76}, {4, 161}, {8, 12}, {16, 12}},
         "doubled '$' before every sentence; GN, GP, GA and BD talkers; one GSV with a wrong checksum"},
        {"hemi.log", {{1, 215}, {16, 215}}, "194 GGAs without time and position before the first fix"},
    };
    for (const Case& c : cases) {
        const std::string data = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / c.log);
        // One case expects no sentences at all, so a log that could not be read would pass it
        // unnoticed without this check.
        ASSERT_FALSE(data.empty()) << c.log;
        EXPECT_EQ(CountByType(ParseInPieces(data, {data.size()})), c.accepted) << c.log << ": " << c.why;
    }
}

// Receivers with several satellite systems and receivers without a fix: the GGAs that give a position,
// those that say "no fix" (quality 0), the void RMCs, and the first position read (from the log's text).
TEST(NmeaRealLogs, MultiSystemTalkersAndLostFixes)
{
    TVK_NEED_NMEA_LOGS();
    struct Case {
        const char* log;
        int ggaWithFix;
        int ggaWithoutFix;
        int voidRmc;
        // In the NMEA form of degrees times 100 plus minutes, negative for south and west:
        // 4804.14539 is 48 degrees and 4.14539 minutes.
        double latitude, longitude, elevation;  // of the first GGA with a fix
        const char* why;
    };
    // The GGA counts must fit the table of the test above: hemi has 21 with a fix and 194 without,
    // which makes its 215. Where no GGA has a fix, the three position values are zeros that are
    // not compared.
    const Case cases[] = {
        {"hab-gpspi.log", 3, 0, 0, 4804.14539, 1621.54005, 205.3, "GNGGA only"},
        {"nmea-rtk.log", 122, 0, 0, 4134.49795459, -9345.03431408, 278.161, "GNGGA and GPGGA, eight decimals"},
        {"st-teseo-liv4f.log", 12, 0, 0, 4723.00484, 45.88150, 63.64, "$$GNGGA"},
        {"hemi.log", 21, 194, 0, 4221.8237733, -7101.9411707, 10.835, "no time and no position without a fix"},
        {"gp-320fw-2019-04-07-coldboot.log", 2, 8, 15, 4808.9993, 1135.0798, 460.0, "cold boot"},
        {"bn-9015.log", 6, 4, 4, 5200.8519, 421.7812, 8.8, "loses its fix, keeps sending the last position"},
        {"holux-gm-210.log", 0, 11, 11, 0, 0, 0, "never gets a fix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const std::string data = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / c.log);
        ASSERT_FALSE(data.empty());
        int ggaWithFix = 0;
        int ggaWithoutFix = 0;
        int voidRmc = 0;
        // Points into the sentences vector below, which is const and lives to the end of the loop
        // body, so the pointer stays valid for the checks.
        const GpsInfo* first = nullptr;
        const auto sentences = ParseInPieces(data, {data.size()});
        for (const FoldedSentence& sentence : sentences) {
            // The record was cleared before this one sentence was folded in, so a quality of 0 is
            // its own verdict and not left over from an earlier one. This serves GPRMC as well as
            // GPGGA.
            const bool noFix = sentence.info.quality == 0;
            if (sentence.type == kNmeaGpgga) {
                (noFix ? ggaWithoutFix : ggaWithFix) += 1;
                if (!noFix && first == nullptr)
                    first = &sentence.info;
            }
            if (sentence.type == kNmeaGprmc && noFix)
                ++voidRmc;
        }
        EXPECT_EQ(ggaWithFix, c.ggaWithFix) << c.why;
        EXPECT_EQ(ggaWithoutFix, c.ggaWithoutFix) << c.why;
        EXPECT_EQ(voidRmc, c.voidRmc) << c.why;
        if (c.ggaWithFix > 0) {
            // Stops the test before the null pointer would be read, in case no GGA with a fix was
            // found.
            ASSERT_NE(first, nullptr);
            EXPECT_DOUBLE_EQ(first->latitude, c.latitude) << c.why;
            EXPECT_DOUBLE_EQ(first->longitude, c.longitude) << c.why;
            EXPECT_DOUBLE_EQ(first->elevation, c.elevation) << c.why;
        }
    }
}

// ---- comparison with the independent decoder ------------------------------------------------------

struct OracleFix {
    // A double only because FindNumber writes doubles. It stays 0 when the report has no mode.
    double mode = 0;  // 0 no report, 1 no fix, 2 2D, 3 3D
    bool hasPosition = false;
    double latitude = 0;
    double longitude = 0;
    bool hasTime = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Finds the first place where the quoted key is followed by a colon and reads the number behind
// it, without regard to nesting. If the key is absent, it returns false and leaves the target as
// it was, so defaults survive.
bool FindNumber(const std::string& json, const char* key, double* value)
{
    const std::string pattern = std::string("\"") + key + "\":";
    const size_t at = json.find(pattern);
    if (at == std::string::npos)
        return false;
    *value = std::strtod(json.c_str() + at + pattern.size(), nullptr);
    return true;
}

OracleFix ReadOracleFix(const std::string& json)
{
    OracleFix fix;
    FindNumber(json, "mode", &fix.mode);
    // A position needs both values: a report with a latitude alone counts as having none.
    fix.hasPosition = FindNumber(json, "lat", &fix.latitude) && FindNumber(json, "lon", &fix.longitude);
    const size_t at = json.find("\"time\":\"");
    if (at != std::string::npos) {
        // The 8 skips the characters of "time":" up to the first digit of the year. All seven
        // numbers must be read, so a time without a fraction leaves hasTime false. The fraction is
        // read as a plain integer, hence it means milliseconds only when it has three digits.
        fix.hasTime = std::sscanf(json.c_str() + at + 8, "%d-%d-%dT%d:%d:%d.%dZ", &fix.year, &fix.month, &fix.day,
                                  &fix.hour, &fix.minute, &fix.second, &fix.millisecond) == 7;
    }
    return fix;
}

// Used on the lines of the .chk file and on the traced sentences, so that both sides of the lookup
// have the same form whether a line ends in CR LF or a bare LF.
std::string WithoutLineEnd(std::string sentence)
{
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r'))
        sentence.pop_back();
    return sentence;
}

// For each sentence of a .chk file: the first position report the decoder gave right after it.
std::map<std::string, OracleFix> ReadOracle(const std::string& chk)
{
    std::map<std::string, OracleFix> oracle;
    std::string lastSentence;
    size_t start = 0;
    while (start < chk.size()) {
        size_t end = chk.find('\n', start);
        if (end == std::string::npos)
            end = chk.size();
        const std::string line = WithoutLineEnd(chk.substr(start, end - start));
        start = end + 1;
        if (line.rfind("$", 0) == 0) {
            lastSentence = line;
            // The empty entry lets a sentence without a report still be found, with mode 0. If the
            // same sentence occurs again, emplace keeps the entry that is there, until a new
            // report replaces it.
            oracle.emplace(line, OracleFix{});
        } else if (!lastSentence.empty() && line.rfind("{\"class\":\"TPV\"", 0) == 0) {
            oracle[lastSentence] = ReadOracleFix(line);
            // With the sentence cleared, further reports before the next sentence are ignored.
            lastSentence.clear();
        }
    }
    return oracle;
}

// 4804.14539 becomes 48 + 4.14539 / 60, about 48.0690898. The sign is put back at the end because
// floor works towards minus infinity: for -7101.94 it would give -72 degrees instead of 71 with a
// minus sign.
double DegreesFromNmea(double ddmm)
{
    const double magnitude = std::fabs(ddmm);
    const double degrees = std::floor(magnitude / 100.0);
    const double value = degrees + (magnitude - degrees * 100.0) / 60.0;
    return ddmm < 0 ? -value : value;
}

// The trace hook sees every sentence before it is scanned; the error hook marks the one just traced as
// rejected. The accepted ones pair up, in order, with the sentences the queue hands out.
struct Traced {
    std::string text;
    bool rejected;
};
// Global because the hooks get only a text and a length, with no argument through which a test
// could pass its own list.
std::vector<Traced> g_traced;

void TraceSentence(const char* text, int length)
{
    g_traced.push_back({std::string(text, static_cast<size_t>(length)), false});
}

// Ignores its arguments and marks the last traced entry, so it depends on the error for a sentence
// arriving before the next sentence is traced.
void RejectSentence(const char*, int)
{
    if (!g_traced.empty())
        g_traced.back().rejected = true;
}

TEST(NmeaRealLogs, PositionsAndTimesAgreeWithAnIndependentDecoder)
{
    TVK_NEED_NMEA_LOGS();
    int positionsCompared = 0;
    int timesCompared = 0;
    for (const char* log : {"bn-9015.log", "holux-gm-210.log", "triton400.log"}) {
        SCOPED_TRACE(log);
        const auto oracle = ReadOracle(NmeaLogFiles::ReadFile(NmeaLogFiles::LogFolder() / (std::string(log) + ".chk")));
        ASSERT_FALSE(oracle.empty());
        const std::string data = NmeaLogFiles::ReadLogData(NmeaLogFiles::LogFolder() / log);

        g_traced.clear();
        NmeaTraceHook = TraceSentence;
        NmeaErrorHook = RejectSentence;
        const auto sentences = ParseInPieces(data, {data.size()});
        // The hooks are global, so they are taken off at once; otherwise parses in other tests
        // would go on adding to the list.
        NmeaTraceHook = nullptr;
        NmeaErrorHook = nullptr;

        std::vector<std::string> accepted;
        for (const Traced& traced : g_traced) {
            if (!traced.rejected)
                accepted.push_back(WithoutLineEnd(traced.text));
        }
        // The loop below pairs the two lists by index, which makes sense only if they have the
        // same length.
        ASSERT_EQ(accepted.size(), sentences.size());

        for (size_t i = 0; i < sentences.size(); ++i) {
            const int type = sentences[i].type;
            if (type != kNmeaGpgga && type != kNmeaGprmc)
                continue;
            const auto found = oracle.find(accepted[i]);
            ASSERT_NE(found, oracle.end()) << "not in the decoder's output: " << accepted[i];
            const OracleFix& expected = found->second;
            const GpsInfo& info = sentences[i].info;
            if (info.quality == 0) {  // GPGGA quality 0 or a void GPRMC: the decoder has no fix either
                // Mode 0, no report, passes as well as mode 1, no fix.
                EXPECT_LT(expected.mode, 2) << accepted[i];
            }
            if (expected.hasPosition) {
                // 1e-8 degrees of latitude is about a millimetre on the ground.
                EXPECT_NEAR(DegreesFromNmea(info.latitude), expected.latitude, 1e-8) << accepted[i];
                EXPECT_NEAR(DegreesFromNmea(info.longitude), expected.longitude, 1e-8) << accepted[i];
                ++positionsCompared;
            }
            if (expected.hasTime) {
                EXPECT_EQ(info.utc.hour, expected.hour) << accepted[i];
                EXPECT_EQ(info.utc.minute, expected.minute) << accepted[i];
                EXPECT_EQ(info.utc.second, expected.second) << accepted[i];
                // The parser keeps hundredths, so the last digit of the milliseconds is cut off,
                // not rounded: 789 is compared as 78.
                EXPECT_EQ(info.utc.hundredth, expected.millisecond / 10) << accepted[i];
                if (type == kNmeaGprmc) {  // only GPRMC carries the date
                    // The parser's date counts years from 1900 and months from 0, as struct tm
                    // does: 2019 is held as 119 and April as 3.
                    EXPECT_EQ(info.utc.year + 1900, expected.year) << accepted[i];
                    EXPECT_EQ(info.utc.month + 1, expected.month) << accepted[i];
                    EXPECT_EQ(info.utc.day, expected.day) << accepted[i];
                }
                ++timesCompared;
            }
        }
    }
    // holux-gm-210 never gets a fix, so the decoder reports no position for it.
    EXPECT_GE(positionsCompared, 19);
    // The comparisons above are skipped where the decoder gives no value, so these minimum counts
    // show that enough of them really took place.
    EXPECT_GE(timesCompared, 17);
}

}  // namespace
