// The NMEA parser on hand-made sentences: what each sentence folds into the fix, what is dropped, and
// that a dropped sentence never holds back the next good one.
#include "devices/NmeaParser.h"

#include "devices/NmeaSentences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The reference sentence of these tests: 67 characters with its CR LF, and 0x47 is the XOR of the
// characters between '$' and '*'. Expected values such as 4807.038 and the second 19 are tied to
// this text.
const char kGga[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

// "$<body>*hh\r\n" with the checksum the body needs.
std::string Sentence(const std::string& body, const char* lineEnd = "\r\n")
{
    // The sum is the XOR of the body's bytes alone, because '$' and '*' stand outside the
    // checksum. Each byte goes through unsigned char, so one above 0x7F is not sign-extended into
    // the higher bits of the sum.
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char checksum[4];
    // The width of two keeps a leading zero, since the parser refuses a checksum of one digit. An
    // XOR of bytes stays within 0xFF, so two digits and the terminator fit into the four
    // characters.
    std::snprintf(checksum, sizeof checksum, "%02X", sum);
    return "$" + body + "*" + checksum + lineEnd;
}

// The error hook receives a text and a length and no context pointer, so what it collects has to
// be global. It outlives a single test and is cleared before each use.
std::vector<std::string> g_errors;

void CollectError(const char* text, int length)
{
    // The text is copied by its given length, so the collector does not depend on a terminating
    // NUL or on the text living on after the call.
    g_errors.emplace_back(text, static_cast<size_t>(length));
}

// Each test gets a fresh fixture object and with it a new parser and a zeroed fix. Within one test
// both live on from one Parse call to the next, which the tests on split text and accumulated
// masks depend on.
class NmeaParserTest : public ::testing::Test {
protected:
    // The parser is set up first: if that fails, the assertion ends SetUp and the test body does
    // not run. Errors left by an earlier test are cleared before the hook is set.
    void SetUp() override
    {
        ASSERT_EQ(NmeaParserInit(&m_parser, kNmeaParserBufferBytes), 0);
        g_errors.clear();
        NmeaErrorHook = CollectError;
    }

    // The hook is removed first, so that nothing after this test still reports into g_errors. The
    // buffer is released here by the test, after NmeaParserDestroy, as the fuzz target does it
    // too.
    void TearDown() override
    {
        NmeaErrorHook = nullptr;
        NmeaParserDestroy(&m_parser);
        std::free(m_parser.buffer);
    }

    // Returns how many sentences were folded into m_info. The length is passed along, so a NUL
    // inside the text does not end it, and an unfinished sentence waits in m_parser for the next
    // call.
    int Parse(const std::string& text) { return NmeaParse(static_cast<int>(text.size()), text.data(), &m_parser, &m_info); }

    NmeaParser m_parser{};
    // Starts with all fields zero, so a field that no sentence has set reads 0. Tests that go
    // through several cases reset it themselves with m_info = {}.
    GpsInfo m_info{};
};

TEST_F(NmeaParserTest, GgaFoldsTimeQualityAndSignedPosition)
{
    ASSERT_EQ(Parse(kGga), 1);
    EXPECT_EQ(m_info.mask, kNmeaGpgga);
    EXPECT_EQ(m_info.utc.hour, 12);
    EXPECT_EQ(m_info.utc.minute, 35);
    EXPECT_EQ(m_info.utc.second, 19);
    EXPECT_EQ(m_info.utc.hundredth, 0);
    EXPECT_EQ(m_info.quality, 1);
    EXPECT_DOUBLE_EQ(m_info.hdop, 0.9);
    EXPECT_DOUBLE_EQ(m_info.elevation, 545.4);
    // The coordinate stays in the degrees-and-minutes form of the sentence: 4807.038 is 48 degrees
    // and 07.038 minutes, not a decimal degree value.
    EXPECT_DOUBLE_EQ(m_info.latitude, 4807.038);
    EXPECT_DOUBLE_EQ(m_info.longitude, 1131.0);

    // Cleared so that the values checked next can come from the second sentence alone. It has the
    // same digits with S and W, which shows that the letters turn into the sign.
    m_info = {};
    ASSERT_EQ(Parse(Sentence("GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,")), 1);
    EXPECT_DOUBLE_EQ(m_info.latitude, -4807.038);
    EXPECT_DOUBLE_EQ(m_info.longitude, -1131.0);
}

TEST_F(NmeaParserTest, BadSentencesAreDroppedAndTheNextGoodOneIsRead)
{
    struct Case {
        const char* legend;
        std::string bad;
    };
    const std::string good = kGga;
    const std::string wrongDigit = std::string(kGga).replace(good.find("*47"), 3, "*46");
    // Two kinds of rows: those whose framing is broken (checksum, line end, start character), and
    // those built with Sentence(), whose checksum matches, so that their refusal must come from
    // the talker, the type or the fields.
    const Case cases[] = {
        {"wrong checksum", wrongDigit},
        {"missing checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"},
        {"one-digit checksum", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
                                   .replace(good.find('*') + 1, 1, "")},
        {"cut short", "$GPGGA,123519,4807.038,N,011"},
        {"cut short inside the checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4"},
        {"checksum without line end", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"},
        {"CR without LF", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\rX\r\n"},
        {"doubled start character", "$"},
        {"binary noise", std::string("\x00\xff\xfe*\x01\x80\r\n", 9)},
        {"unknown talker", Sentence("GXGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        {"unknown sentence", Sentence("GPGLL,4807.038,N,01131.000,E,123519,A,A")},
        {"proprietary sentence", Sentence("PGRME,15.0,M,45.0,M,25.0,M")},
        {"fix claimed without time", Sentence("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        {"active RMC without time", Sentence("GPRMC,,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W")},
        {"active RMC without date", Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W")},
        {"void RMC with a short date", Sentence("GPRMC,123519,V,,,,,,,2303,,,N")},
        {"fields that do not scan", Sentence("GPGGA,123519,4807.038")},
        {"control character in a field", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4\x07,M,46.9,M,,")},
        {"byte above ASCII in a field", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9\xb0,M,,")},
        {"tab between fields", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,\t0.9,545.4,M,46.9,M,,")},
        {"latitude with a letter in it", Sentence("GPGGA,123519,48O7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        {"quality with a fraction", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1.5,08,0.9,545.4,M,46.9,M,,")},
        {"elevation with two points", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4.1,M,46.9,M,,")},
        {"station id that is only a sign", Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,-")},
        {"time with a letter in it", Sentence("GPGGA,12351x,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        {"RMC date with a space", Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,23 394,003.1,W")},
        {"GSV azimuth with a letter", Sentence("GPGSV,1,1,01,07,79,04S,42")},
    };
    // The parser is not reset between the two calls. A row such as "$GPGGA,123519,4807.038,N,011"
    // is still waiting in the buffer when the good sentence arrives, whose '$' must end it.
    for (const Case& c : cases) {
        m_info = {};
        EXPECT_EQ(Parse(c.bad), 0) << c.legend;
        // A result of 0 would mean that the remains of the bad text swallowed the good sentence,
        // and 2 that the bad one was completed and folded after all.
        EXPECT_EQ(Parse(good), 1) << c.legend;
        EXPECT_EQ(m_info.mask, kNmeaGpgga) << c.legend;
        EXPECT_DOUBLE_EQ(m_info.latitude, 4807.038) << c.legend;
    }
}

// A NUL adds nothing to the checksum, so a sentence with one inserted still carries a matching sum; the C
// number conversions would then stop at it and fold a shortened value. Wherever one NUL lands, the sentence
// is either refused or folds exactly the values it was sent with.
TEST_F(NmeaParserTest, ANulAnywhereInASentenceNeverChangesAFoldedValue)
{
    const std::string good = kGga;
    const size_t star = good.find('*');
    // The upper bound is inclusive: inserting at good.size() puts the NUL behind the line feed, so
    // the 67 characters give 68 positions.
    for (size_t at = 0; at <= good.size(); ++at) {
        std::string damaged = good;
        damaged.insert(at, 1, '\0');
        m_info = {};
        // The undamaged sentence follows in the same call, so there is a fix to check at every
        // position, also where the damaged one is refused.
        const int folded = Parse(damaged + kGga);
        SCOPED_TRACE("NUL at " + std::to_string(at));
        // These are the positions behind the '$' up to directly before the '*', where the NUL lies
        // in the checksummed part. The count matters here, as the second sentence would overwrite
        // a wrongly folded value. In front of the '$' or behind the '*' no count is demanded.
        if (at > 0 && at <= star) {
            EXPECT_EQ(folded, 1) << "only the undamaged sentence behind it is read";
        }
        EXPECT_EQ(m_info.mask, kNmeaGpgga);
        EXPECT_DOUBLE_EQ(m_info.latitude, 4807.038);
        EXPECT_DOUBLE_EQ(m_info.longitude, 1131.0);
        EXPECT_DOUBLE_EQ(m_info.elevation, 545.4);
        EXPECT_DOUBLE_EQ(m_info.hdop, 0.9);
        EXPECT_EQ(m_info.quality, 1);
        // Packs the time back into the digits of the sentence: 12 * 10000 + 35 * 100 + 19 =
        // 123519.
        EXPECT_EQ(m_info.utc.hour * 10000 + m_info.utc.minute * 100 + m_info.utc.second, 123519);
    }
}

TEST_F(NmeaParserTest, TextIsAcceptedHoweverItIsSplit)
{
    // Two characters of junk and a GPVTG of 43 characters, so the GPVTG ends at offset 45. The cut
    // at 20 falls inside it, and the cut at 50 falls five characters into the GPGGA, behind
    // "$GPGG".
    const std::string text = "xx" + Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K") + kGga;
    ASSERT_EQ(Parse(text.substr(0, 20)), 0) << "junk and half a GPVTG";
    ASSERT_EQ(Parse(text.substr(20, 30)), 1) << "the GPVTG completes";
    EXPECT_EQ(m_info.mask, kNmeaGpvtg);
    // The speed comes from the km/h field (K, 10.2) and not from the knots field (N, 5.5).
    EXPECT_DOUBLE_EQ(m_info.speed, 10.2);
    EXPECT_DOUBLE_EQ(m_info.direction, 54.7);
    // This field takes the magnetic track as it was sent, 34.4, and not the difference of 20.3
    // between the true and the magnetic track.
    EXPECT_DOUBLE_EQ(m_info.declination, 34.4);
    ASSERT_EQ(Parse(text.substr(50)), 1);
    // The mask gathers a bit for each sentence type folded since it was last cleared, so the GPVTG
    // bit of the call before is still set.
    EXPECT_EQ(m_info.mask, kNmeaGpvtg | kNmeaGpgga);
}

TEST_F(NmeaParserTest, BareLineFeedEndsASentence)
{
    ASSERT_EQ(Parse(Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", "\n")), 1);
    EXPECT_DOUBLE_EQ(m_info.latitude, 4807.038);
}

// Some receiver families end every sentence with CR CR LF: any run of CRs before the LF ends a sentence,
// and the checksum still decides, however the text is split.
TEST_F(NmeaParserTest, AnyRunOfCarriageReturnsBeforeTheLineFeedEndsASentence)
{
    const std::string body = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const std::string crCrLf = Sentence(body, "\r\r\n");
    // Replaces the second checksum digit, which turns *47 into *46 and leaves the CR CR LF behind
    // it as it was.
    const std::string wrongChecksum = std::string(crCrLf).replace(crCrLf.find('*') + 2, 1, "6");
    struct Case {
        const char* legend;
        std::string text;
        int sentences;
    };
    const Case cases[] = {
        {"CR CR LF", crCrLf, 1},
        {"three CRs", Sentence(body, "\r\r\r\n"), 1},
        {"CR CR LF, twice", crCrLf + crCrLf, 2},
        {"CR CR LF with a wrong checksum", wrongChecksum, 0},
        {"CR CR without LF before the next sentence", Sentence(body, "\r\r") + crCrLf, 1},
        {"CR CR then noise", Sentence(body, "\r\rX\n") + crCrLf, 1},
    };
    for (const Case& c : cases) {
        m_info = {};
        EXPECT_EQ(Parse(c.text), c.sentences) << c.legend;
        // With m_info cleared before each row, a latitude of 0.0 shows that a refused sentence has
        // stored nothing.
        EXPECT_DOUBLE_EQ(m_info.latitude, c.sentences > 0 ? 4807.038 : 0.0) << c.legend;
    }
    // The cuts run from 1 to 67 of the 68 characters, so neither piece is empty, and they include
    // those between the two CRs and between the last CR and the LF.
    for (size_t cut = 1; cut < crCrLf.size(); ++cut) {
        m_info = {};
        EXPECT_EQ(Parse(crCrLf.substr(0, cut)) + Parse(crCrLf.substr(cut)), 1) << "split at " << cut;
    }
}

// A coordinate without its hemisphere letter has no known sign: the sentence is refused rather than stored
// as south or west, and the position from before stays.
TEST_F(NmeaParserTest, PositionWithoutItsHemisphereIsRefused)
{
    struct Case {
        const char* legend;
        std::string sentence;
        bool accepted;
    };
    // The letter is demanded wherever a coordinate is given, even for 0000.000 on the equator and
    // for a void RMC. An empty coordinate needs none, and the letter of the magnetic variation may
    // be absent.
    const Case cases[] = {
        {"GGA without N/S", Sentence("GPGGA,123520,4807.038,,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"GGA without E/W", Sentence("GPGGA,123520,4807.038,N,01131.000,,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"GGA without either", Sentence("GNGGA,123520,4807.038,,01131.000,,1,08,0.9,545.4,M,46.9,M,,"), false},
        {"GGA on the equator without N/S", Sentence("GPGGA,123520,0000.000,,01131.000,E,1,08,0.9,545.4,M,,M,,"),
         false},
        {"GGA with another letter", Sentence("GPGGA,123520,4807.038,X,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         false},
        {"RMC without N/S", Sentence("GPRMC,123520,A,4807.038,,01131.000,E,022.4,084.4,230394,003.1,W"), false},
        {"RMC without E/W", Sentence("GPRMC,123520,A,4807.038,N,01131.000,,022.4,084.4,230394,003.1,W"), false},
        {"void RMC with a position without letters", Sentence("GPRMC,123520,V,4807.038,,01131.000,,,,230394,,,N"),
         false},
        {"GGA south and west", Sentence("GPGGA,123520,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,"), true},
        {"RMC without a magnetic variation letter",
         Sentence("GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,,"), true},
        {"no-fix GGA with an empty position", Sentence("GPGGA,123520,,,,,0,00,,,M,,M,,"), true},
        {"void RMC with an empty position", Sentence("GPRMC,123520,V,,,,,,,230394,,,N"), true},
    };
    for (const Case& c : cases) {
        m_info = {};
        // Sets up a known fix, with second 19 and a position, that a refused sentence has to leave
        // alone. The errors are cleared afterwards, so those checked belong to the sentence of the
        // row.
        ASSERT_EQ(Parse(kGga), 1) << c.legend;
        g_errors.clear();
        EXPECT_EQ(Parse(c.sentence), c.accepted ? 1 : 0) << c.legend;
        EXPECT_EQ(g_errors.empty(), c.accepted) << c.legend;
        // The sentences of the rows carry 123520 and kGga carries 123519, so the second tells
        // which of the two was folded last. A refused sentence must not leave its time behind
        // either.
        EXPECT_EQ(m_info.utc.second, c.accepted ? 20 : 19) << c.legend;
        if (!c.accepted) {
            EXPECT_DOUBLE_EQ(m_info.latitude, 4807.038) << c.legend << ": the position from before stays";
            EXPECT_DOUBLE_EQ(m_info.longitude, 1131.0) << c.legend;
        }
    }
}

TEST_F(NmeaParserTest, TextLongerThanTheBufferLosesNoSentence)
{
    std::string text;
    const int sentences = 60;  // about 4 KB, four times the buffer
    // 60 sentences of 67 characters are 4020 bytes in a single call, so the parser has to take
    // sentences out while it is still taking text in. Copying only what fits at first would lose
    // the rest.
    for (int i = 0; i < sentences; ++i)
        text += kGga;
    EXPECT_EQ(Parse(text), sentences);
}

TEST_F(NmeaParserTest, NoiseLongerThanTheBufferIsDroppedAndParsingGoesOn)
{
    // '#' neither starts a sentence nor marks a checksum, so a full buffer of it has to be dropped
    // to make room. The extra 17 bytes leave the buffer partly filled with noise when the next
    // sentence comes.
    const std::string noise(3 * kNmeaParserBufferBytes + 17, '#');
    EXPECT_EQ(Parse(noise), 0);
    EXPECT_EQ(Parse(kGga), 1);
    // The noise directly touches the sentences here, without a line end between them, so the '$'
    // alone has to separate them.
    EXPECT_EQ(Parse(noise + kGga + noise + kGga), 2);
}

TEST_F(NmeaParserTest, RmcFoldsDateAndStatus)
{
    struct Case {
        const char* legend;
        const char* date;
        int32_t day;
        int32_t year;
        int32_t month;
    };
    // Years count from 1900 and months from 0, as in struct tm: "230324" gives day 23, month 2 and
    // year 124. The two-digit year 94 stays in the 1900s, while 24 and 00 fall into the 2000s.
    const Case cases[] = {
        {"1990s", "230394", 23, 94, 2},
        {"2020s", "230324", 23, 124, 2},
        {"first day of 2000", "010100", 1, 100, 0},
    };
    for (const Case& c : cases) {
        m_info = {};
        const std::string rmc = Sentence(std::string("GPRMC,123519.25,A,4807.038,N,01131.000,E,022.4,084.4,") +
                                         c.date + ",003.1,W");
        ASSERT_EQ(Parse(rmc), 1) << c.legend;
        EXPECT_EQ(m_info.utc.year, c.year) << c.legend;
        EXPECT_EQ(m_info.utc.month, c.month) << c.legend;
        EXPECT_EQ(m_info.utc.day, c.day) << c.legend;
        EXPECT_EQ(m_info.utc.hour, 12) << c.legend;
        EXPECT_EQ(m_info.utc.hundredth, 25) << c.legend;
        // An RMC gives its speed in knots and the fix holds km/h, so 22.4 knots become 41.4848. A
        // GPVTG carries a km/h field of its own and needs no conversion.
        EXPECT_DOUBLE_EQ(m_info.speed, 22.4 * 1.852) << c.legend;
        EXPECT_DOUBLE_EQ(m_info.direction, 84.4) << c.legend;
        EXPECT_EQ(m_info.mask, kNmeaGprmc) << c.legend;
        EXPECT_EQ(m_info.quality, 2) << "an active RMC raises an unknown quality to 2";
    }

    m_info = {};
    const std::string gga = Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    // This RMC is void although its position and speed are filled in, so it is the status V that
    // has to take the fix back.
    const std::string voidRmc = Sentence("GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,N");
    ASSERT_EQ(Parse(gga + voidRmc), 2);
    EXPECT_EQ(m_info.quality, 0) << "a void RMC overrides the GGA's quality";
    // A fix type of 1 stands for no fix, as in the GSA sentence, so the void RMC lowers this field
    // along with the quality.
    EXPECT_EQ(m_info.fixType, 1);
    EXPECT_EQ(m_info.mask, kNmeaGpgga | kNmeaGprmc);
}

// Receivers with several satellite systems send the same sentences under other talkers: each folds
// exactly as the GPS talker's sentence does.
TEST_F(NmeaParserTest, EveryTalkerFoldsLikeTheGpsTalker)
{
    // The bodies lack their talker. Sentence() gets talker and body together and works out the
    // checksum for each talker anew.
    const std::string bodies[] = {
        "GGA,123519.50,4807.038,S,01131.000,W,2,08,0.9,545.4,M,46.9,M,6.6,0133",
        "RMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,D",
        "GSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
        "GSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00",
        "VTG,054.7,T,034.4,M,005.5,N,010.2,K",
    };
    for (const std::string& body : bodies) {
        GpsInfo gps{};
        ASSERT_EQ(Parse(Sentence("GP" + body)), 1) << body;
        // The record of the GP sentence is the reference for the other talkers. m_info was zero
        // before it, from the fixture for the first body and from the reset at the end of the loop
        // for later ones.
        gps = m_info;
        for (const char* talker : {"GN", "GL", "GA", "GB", "BD"}) {
            m_info = {};
            ASSERT_EQ(Parse(Sentence(talker + body)), 1) << talker << body;
            // The whole record is compared byte for byte, which is why each sentence starts from a
            // cleared m_info. The mask is part of it, so a GNGGA has to set the same bit as a
            // GPGGA.
            EXPECT_EQ(std::memcmp(&m_info, &gps, sizeof gps), 0) << talker << body;
        }
        m_info = {};
    }
}

// Without a fix a receiver leaves the time (and the position) empty. Such a GGA says "no fix" and is
// folded, so that the quality drops to 0 and no older position stays current; a void RMC is folded as void.
// Time and date the sentence leaves out keep the values the fix had (the reader puts the PC's time there).
TEST_F(NmeaParserTest, SentencesWithoutFixAreFolded)
{
    struct Case {
        const char* legend;
        std::string sentence;
        int32_t mask;
        int32_t hour;  // 99: kept from before
        int32_t year;  // 99: kept from before
    };
    // The first two rows share the checksum 66 because they differ by two letters 'M', which
    // cancel each other in the XOR.
    const Case cases[] = {
        {"empty GGA", "$GPGGA,,,,,,0,,,,,,,,*66\r\n", kNmeaGpgga, 99, 99},
        {"GGA with its units", "$GPGGA,,,,,,0,,,,M,,M,,*66\r\n", kNmeaGpgga, 99, 99},
        {"GGA of a multi-system receiver", Sentence("GNGGA,,,,,,0,00,99.99,,,,,,"), kNmeaGpgga, 99, 99},
        {"GGA with time", Sentence("GPGGA,235947.00,,,,,0,00,,,M,,M,,"), kNmeaGpgga, 23, 99},
        {"empty void RMC", "$GPRMC,,V,,,,,,,,,,N*53\r\n", kNmeaGprmc, 99, 99},
        {"void RMC with time, without date", Sentence("GPRMC,235947.00,V,,,,,,,,,,N"), kNmeaGprmc, 23, 99},
        {"void RMC with date, without time", Sentence("GPRMC,,V,,,,,,,230394,,,N"), kNmeaGprmc, 99, 94},
    };
    for (const Case& c : cases) {
        m_info = {};
        // The year can be set before the valid GGA because that sentence carries no date. The hour
        // has to be set behind it, as the GGA would overwrite the 99 with 12.
        m_info.utc.year = 99;
        ASSERT_EQ(Parse(kGga), 1) << c.legend;
        ASSERT_EQ(m_info.quality, 1) << c.legend;
        // Cleared so that the mask checked below shows the bit of the row's sentence and not the
        // one kGga has just set.
        m_info.mask = 0;
        g_errors.clear();
        m_info.utc.hour = 99;
        EXPECT_EQ(Parse(c.sentence), 1) << c.legend;
        EXPECT_TRUE(g_errors.empty()) << c.legend;
        EXPECT_EQ(m_info.mask, c.mask) << c.legend;
        // The valid GGA before had raised the quality to 1, so the 0 is the work of the sentence
        // without a fix and not a leftover from the start.
        EXPECT_EQ(m_info.quality, 0) << c.legend;
        EXPECT_DOUBLE_EQ(m_info.latitude, 0.0) << c.legend << ": the old position is not current";
        EXPECT_DOUBLE_EQ(m_info.longitude, 0.0) << c.legend;
        EXPECT_EQ(m_info.utc.hour, c.hour) << c.legend;
        EXPECT_EQ(m_info.utc.year, c.year) << c.legend;
    }
}

TEST_F(NmeaParserTest, TimeOfDayForms)
{
    struct Case {
        const char* legend;
        const char* time;
        bool accepted;
        int32_t second;
        int32_t hundredth;
    };
    // The accepted rows are 6 to 10 characters long. A single decimal counts as tenths, so .5
    // gives 50, and a third decimal is cut and not rounded, so .972 gives 97. The empty time is
    // refused here because the sentence claims a fix with quality 1.
    const Case cases[] = {
        {"whole seconds", "123519", true, 19, 0},
        {"tenths are ten hundredths each", "123519.5", true, 19, 50},
        {"hundredths", "123519.25", true, 19, 25},
        {"milliseconds are cut to hundredths", "123519.972", true, 19, 97},
        {"five characters", "12351", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"eleven characters", "123519.1234", false, 0, 0},
        {"longer than any time field", "123519.1234567890123", false, 0, 0},
    };
    for (const Case& c : cases) {
        m_info = {};
        g_errors.clear();
        const std::string gga =
            Sentence(std::string("GPGGA,") + c.time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        EXPECT_EQ(Parse(gga), c.accepted ? 1 : 0) << c.legend;
        // In the refused rows the expected 0 is the cleared value: a time that fails to parse
        // leaves no part of itself in the fix.
        EXPECT_EQ(m_info.utc.second, c.second) << c.legend;
        EXPECT_EQ(m_info.utc.hundredth, c.hundredth) << c.legend;
        EXPECT_EQ(g_errors.empty(), c.accepted) << c.legend;
    }
}

TEST_F(NmeaParserTest, ErrorTextsNameTheSentence)
{
    struct Case {
        std::string sentence;
        std::vector<std::string> errors;
    };
    // A bad time gives two texts in this order: the general one of the time parsing, then the one
    // that names the sentence. Missing fields, a missing date or a missing hemisphere give one
    // text. The last row fails on the unit, M where K belongs.
    const Case cases[] = {
        {Sentence("GPGGA,12351,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         {"Parse of time error (format error)!", "GPGGA time parse error!"}},
        {Sentence("GPGGA,123519"), {"GPGGA parse error!"}},
        {Sentence("GPGSA,A,3,04,05"), {"GPGSA parse error!"}},
        {Sentence("GPGSV,3,1,11,03,03,111,00"), {"GPGSV parse error!"}},
        {Sentence("GPGSV,3,2"), {"GPGSV parse error!"}},  // cut before its satellites in view
        {Sentence("GPRMC,123519,A"), {"GPRMC parse error!"}},
        {Sentence("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         {"Parse of time error (format error)!", "GPGGA time parse error!"}},
        {Sentence("GPRMC,,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
         {"Parse of time error (format error)!", "GPRMC time parse error!"}},
        {Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W"), {"GPRMC parse error!"}},
        {Sentence("GPRMC,1235,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
         {"Parse of time error (format error)!", "GPRMC time parse error!"}},
        {Sentence("GPGGA,123519,4807.038,,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
         {"GPGGA parse error (hemisphere missing)!"}},
        {Sentence("GPRMC,123519,A,4807.038,N,01131.000,,022.4,084.4,230394,003.1,W"),
         {"GPRMC parse error (hemisphere missing)!"}},
        {Sentence("GPVTG,054.7,T,034.4"), {"GPVTG parse error!"}},
        {Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,M"), {"GPVTG parse error (format error)!"}},
    };
    for (const Case& c : cases) {
        g_errors.clear();
        EXPECT_EQ(Parse(c.sentence), 0) << c.sentence;
        // Compares the complete list, so an additional, missing or reordered message fails as well
        // as a changed wording.
        EXPECT_EQ(g_errors, c.errors) << c.sentence;
    }
}

TEST_F(NmeaParserTest, SatellitesInViewAndInUse)
{
    // Each message holds up to four satellites, and its number sets where they go: message 1 fills
    // sat[0] to sat[3], message 2 sat[4] to sat[7], and message 3, with three satellites, sat[8]
    // to sat[10].
    const std::string gsv = Sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") +
                            Sentence("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00") +
                            Sentence("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00");
    // Lists the PRNs 4, 5, 9, 12 and 24 with empty fields between them. It comes behind the GSV
    // messages, so the satellites it marks are already in the record: PRN 4 in sat[1] and PRN 24
    // in sat[9].
    const std::string gsa = Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1");
    ASSERT_EQ(Parse(gsv + gsa), 4);
    EXPECT_EQ(m_info.mask, kNmeaGpgsv | kNmeaGpgsa);
    EXPECT_EQ(m_info.inView, 11);
    EXPECT_EQ(m_info.sat[0].id, 3);
    EXPECT_EQ(m_info.sat[5].signal, 39);
    EXPECT_EQ(m_info.sat[10].id, 27);
    EXPECT_EQ(m_info.sat[10].azimuth, 244);
    EXPECT_EQ(m_info.sat[11].id, 0) << "the last message carries three satellites";
    EXPECT_EQ(m_info.inUse, 2) << "PRNs 4 and 24 are in view";
    EXPECT_EQ(m_info.sat[1].inUse, 1);
    EXPECT_EQ(m_info.sat[9].inUse, 1);
    EXPECT_EQ(m_info.fixType, 3);
    EXPECT_DOUBLE_EQ(m_info.pdop, 2.5);
    EXPECT_DOUBLE_EQ(m_info.vdop, 2.1);

    m_info = {};
    // The record holds twelve satellites, which three messages fill. A fourth is counted as read
    // but sets neither its mask bit nor the number in view.
    EXPECT_EQ(Parse(Sentence("GPGSV,4,4,14,03,03,111,00,04,15,270,00")), 1) << "scanned, but not kept";
    EXPECT_EQ(m_info.mask, 0) << "a fourth message has no room in the record";
    EXPECT_EQ(m_info.inView, 0);
}

TEST_F(NmeaParserTest, MoreSatellitesInViewThanTheRecordKeepsAreNeverReadPastIt)
{
    // Heap-allocated so that a read behind the satellite array is caught by the address sanitizer.
    auto info = std::make_unique<GpsInfo>();
    // The satellites 1 to 12 of the first three messages fill sat[0] to sat[11]. Those of the
    // fourth, 13 to 16, are left out, although each message announces 16 in view.
    const std::string gsv = Sentence("GPGSV,4,1,16,01,03,111,00,02,15,270,00,03,01,010,00,04,06,292,00") +
                            Sentence("GPGSV,4,2,16,05,25,170,00,06,57,208,39,07,67,296,40,08,40,246,00") +
                            Sentence("GPGSV,4,3,16,09,42,067,42,10,14,311,43,11,05,244,00,12,05,244,00") +
                            Sentence("GPGSV,4,4,16,13,42,067,42,14,14,311,43,15,05,244,00,16,05,244,00");
    const std::string gsa = Sentence("GPGSA,A,3,01,12,13,16,,,,,,,,,2.5,1.3,2.1");
    const std::string text = gsv + gsa;
    ASSERT_EQ(NmeaParse(static_cast<int>(text.size()), text.data(), &m_parser, info.get()), 5);
    // The number in view is the announced one and can exceed the twelve kept entries, so code that
    // walks the satellites must limit itself to the array and not trust this count.
    EXPECT_EQ(info->inView, 16);
    EXPECT_EQ(info->inUse, 2) << "only PRNs 1 and 12 are among the kept satellites";
    EXPECT_EQ(info->sat[11].inUse, 1);
}

// Stands outside the fixture because its SetUp demands a successful NmeaParserInit. The hook is
// therefore set and removed by hand around the one call whose error is wanted.
TEST(NmeaParserBuffer, WithoutABufferNothingIsParsedAndNothingHangs)
{
    std::vector<std::string> errors;
    g_errors.clear();
    NmeaErrorHook = CollectError;
    NmeaParser parser{};
    EXPECT_EQ(NmeaParserInit(&parser, 0), -1);
    NmeaErrorHook = nullptr;
    EXPECT_EQ(g_errors, std::vector<std::string>{"Insufficient memory!"});
    // A size of 0 is how a later call can tell that there is no buffer. The parser struct stays
    // valid to pass to NmeaParse and NmeaParserDestroy.
    EXPECT_EQ(parser.size, 0);
    GpsInfo info{};
    // With no room to copy into, no text is ever consumed, so a loop that waited for the input to
    // run out would not end. The length leaves out the terminating NUL of the array.
    EXPECT_EQ(NmeaParse(static_cast<int>(sizeof kGga - 1), kGga, &parser, &info), 0);
    NmeaParserDestroy(&parser);
}

TEST(NmeaFindSentence, PieceEnds)
{
    struct Case {
        const char* legend;
        std::string text;
        // The number of characters the caller can remove from the front of its buffer, be it a
        // sentence or junk. With 0 the piece is undecided and more text has to come.
        int length;
        bool valid;
    };
    // The lengths stop before the next '$': "$GPZDA*48\n$" gives 10, so the next sentence keeps
    // its start. In the DEL row the checksum does match, as 0x48 ^ 0x7F = 0x37, so the character
    // itself is the reason for the refusal.
    const Case cases[] = {
        {"complete with CR LF", kGga, 67, true},
        {"complete with LF", "$GPZDA*48\n$", 10, true},
        {"complete with CR CR LF", "$GPZDA*48\r\r\n$", 12, true},
        {"waits for the LF after CR CR", "$GPZDA*48\r\r", 0, false},
        {"CR CR without LF: dropped up to the CRs' end", "$GPZDA*48\r\r$", 11, false},
        {"new '$' ends junk", "abc$GPGGA", 3, false},
        {"waits for the line end", "$GPGGA*47\r", 0, false},
        {"waits for the second digit", "$GPGGA*4", 0, false},
        {"one digit: dropped up to the '*'", "$A*7\r\n", 3, false},
        {"no '*' and no '$' yet", "$GPGGA,1,2,3", 0, false},
        {"NUL before the '*': dropped whole", std::string("$GPZDA\0*48\r\n", 12), 12, false},
        {"DEL before the '*': dropped whole", "$GPZDA\x7f*37\r\n", 12, false},
    };
    for (const Case& c : cases) {
        // Starts at 0, which would count as valid, so the rows that expect no sentence pass only
        // if the function itself stores a negative value.
        int checksum = 0;
        EXPECT_EQ(NmeaFindSentence(c.text.data(), static_cast<int>(c.text.size()), &checksum), c.length) << c.legend;
        EXPECT_EQ(checksum >= 0, c.valid) << c.legend;
    }
    int checksum = 0;
    EXPECT_EQ(NmeaFindSentence(kGga, static_cast<int>(sizeof kGga - 1), &checksum), 67);
    // The checksum handed back is the number read as hexadecimal, 0x47, and not its two
    // characters.
    EXPECT_EQ(checksum, 0x47);
}

TEST(NmeaTimeNow, GivesThePresentYear)
{
    NmeaTime now{};
    NmeaTimeNow(&now);
    // Years count from 1900 here as in the RMC date, so 124 is 2024. The zeroed struct would fail
    // this check and the one on the day, which shows that both fields were really filled.
    EXPECT_GE(now.year, 124);
    EXPECT_GE(now.month, 0);
    EXPECT_LE(now.month, 11);
    EXPECT_GE(now.day, 1);
    EXPECT_LT(now.hundredth, 100);
}

}  // namespace
