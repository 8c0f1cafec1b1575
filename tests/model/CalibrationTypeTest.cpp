/*
 * Checks how raw samples become real values in the calibration types: k and q, min/max limits, and
 * the two profile types, which keep tables and constants but refuse to convert. Conversions are
 * called in two ways, on a plain number and on bytes inside a record, where the raw and value
 * types are passed as codes and an unsupported pair throws. The last tests feed ParseTab, which
 * splits a two-column text into two vectors, and pin the rows and tokens it accepts. The tests
 * share no objects, so their order does not matter.
 */
#include "ModelFixtures.h"

#include "model/CalibrationTypeKQ.h"
#include "model/CalibrationTypeKQProf.h"
#include "model/CalibrationTypeMinMax.h"
#include "model/CalibrationTypeProfilTab.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstring>

using modeltest::MessageOf;

namespace {

// Converts one raw value through the record-level conversion, as the signal data handler calls it.
template <typename Raw>
double ConvertInRecord(CCalibrationType& calibration, Raw raw, int32_t rawType, int32_t valueType = VALUE_FLOAT64)
{
    // Odd offsets: values in records are not aligned.
    uint8_t record[32] = {};
    std::memcpy(record + 1, &raw, sizeof raw);
    // The raw value takes at most bytes 1 to 8 and the result bytes 11 to 18, so they do not
    // overlap. Raw and rawType must name the same type: the template gives the size, the code
    // tells ToReal what the bytes are.
    calibration.ToReal(record + 11, 8, valueType, record + 1, sizeof raw, rawType);
    double value = 0.0;
    std::memcpy(&value, record + 11, sizeof value);
    return value;
}

}  // namespace

TEST(CalibrationTypeKQ, ConvertsEachSupportedRawType)
{
    CCalibrationTypeKQ kq;
    EXPECT_EQ(1.0, kq.GetK());
    EXPECT_EQ(0.0, kq.GetQ());
    // The result is k x (raw - q): 2 x (1100 - 100) = 2000 and 2 x (-100 - 100) = -400. 4000000000
    // lies above the int32_t range and -5000000000000 outside 32 bits, so a detour through a
    // narrower type would show.
    kq.Init(2.0, 100.0);
    EXPECT_EQ(2000.0, ConvertInRecord<uint16_t>(kq, 1100, RAW_UINT16));
    EXPECT_EQ(-400.0, ConvertInRecord<int32_t>(kq, -100, RAW_INT32));
    EXPECT_EQ(2.0 * (4000000000.0 - 100.0), ConvertInRecord<uint32_t>(kq, 4000000000u, RAW_UINT32));
    EXPECT_EQ(-200.0 - 2.0 * 5e12, ConvertInRecord<int64_t>(kq, -5000000000000LL, RAW_INT64));
    EXPECT_EQ(2000.0, kq.ToReal(uint16_t{1100}));
    EXPECT_EQ(-400.0, kq.ToReal(int32_t{-100}));
    EXPECT_EQ(-199.0, kq.ToReal(0.5));
}

TEST(CalibrationTypeKQ, RefusesUnsupportedPairsNamingBothTypes)
{
    CCalibrationTypeKQ kq;
    EXPECT_EQ("CCalibrationTypeKQ::ToReal - unsupported conversion UINT16 -> FLOAT32",
              MessageOf([&] { ConvertInRecord<uint16_t>(kq, 1, RAW_UINT16, VALUE_FLOAT32); }));
    EXPECT_EQ("CCalibrationTypeKQ::ToReal - unsupported conversion UINT8 -> FLOAT64",
              MessageOf([&] { ConvertInRecord<uint8_t>(kq, 1, RAW_UINT8); }));
    EXPECT_THROW(ConvertInRecord<uint8_t>(kq, 1, RAW_UINT8), ZavConvertException);
}

TEST(CalibrationTypeMinMax, ConvertsUInt16AndInt64Only)
{
    CCalibrationTypeMinMax minMax;
    // The result is (10 - 0) / (1000 - 0) x (500 - 0) + 1 = 6: the real span over the integer
    // span, times the raw value less the last argument, plus the third.
    minMax.Init(10.0, 0.0, 1.0, 1000, 0, 0);
    EXPECT_EQ(6.0, ConvertInRecord<uint16_t>(minMax, 500, RAW_UINT16));
    EXPECT_EQ(6.0, ConvertInRecord<int64_t>(minMax, 500, RAW_INT64));
    EXPECT_EQ(6.0, minMax.ToReal(500.0));
    EXPECT_EQ("CCalibrationTypeKQ::ToReal - unsupported conversion INT32 -> FLOAT64",
              MessageOf([&] { ConvertInRecord<int32_t>(minMax, 500, RAW_INT32); }));

    minMax.Init(20.0, 10.0, 0.0, 200, 100, 50);
    EXPECT_EQ(50.0, minMax.ToReal(uint16_t{550}));  // 10 / 100 x (550 - 50)
}

TEST(CalibrationTypeMinMax, EqualIntegerLimitsAreRefused)
{
    CCalibrationTypeMinMax minMax;
    // The difference of the integer limits is the divisor in the conversion, and 5 - 5 would make
    // it zero.
    const auto error = modeltest::ExceptionOf([&] { minMax.Init(1.0, 0.0, 0.0, 5, 5, 0); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavCfgException*>(error.get()));
    EXPECT_EQ("CalibrationTypeMinMax::Init - incorrect constant (MaxI, MinI) - (5, 5)", error->message());
}

TEST(CalibrationTypeProfil, ConvertsNothing)
{
    CCalibrationTypeKQProf kqProf;
    CCalibrationTypeProfilTab profilTab;
    // The calls go through the base pointer, and the text shows the profile's own refusal rather
    // than that of the base, which is worded differently below.
    for (CCalibrationType* profile : std::vector<CCalibrationType*>{&kqProf, &profilTab}) {
        const std::string text = "CalibrationTypeProfil::ToReal - not implemented!";
        EXPECT_EQ(text, MessageOf([&] { profile->ToReal(1.0); }));
        EXPECT_EQ(text, MessageOf([&] { profile->ToReal(int64_t{1}); }));
        EXPECT_EQ(text, MessageOf([&] { profile->ToReal(uint16_t{1}); }));
        EXPECT_EQ(text, MessageOf([&] { ConvertInRecord<uint16_t>(*profile, 1, RAW_UINT16); }));
        EXPECT_THROW(profile->ToReal(1.0), ZavMathException);
    }
    CCalibrationType base;
    EXPECT_EQ("CalibrationType - unknown conversion ToReal - not implemented!", MessageOf([&] { base.ToReal(1.0); }));
}

TEST(CalibrationTypeProfil, KeepsTablesAndConstants)
{
    CCalibrationTypeKQProf kqProf;
    kqProf.Init("1 2", 0.25, "10 20");
    EXPECT_EQ("1 2", kqProf.GetTable());
    EXPECT_EQ(0.25, kqProf.GetAlfa0());
    EXPECT_EQ("10 20", kqProf.GetExclude());
    kqProf.Reset();  // the table only
    EXPECT_EQ("", kqProf.GetTable());
    EXPECT_EQ(0.25, kqProf.GetAlfa0());

    CCalibrationTypeProfilTab profilTab;
    profilTab.Init("3 4", 1.5, -2.0, 7.0);
    EXPECT_EQ(-2.0, profilTab.GetY0());
    EXPECT_EQ(7.0, profilTab.GetZ0());
    // Unlike the reset above, this one takes alfa0 back to 0 as well, from 1.5.
    profilTab.Reset();
    EXPECT_EQ(0.0, profilTab.GetAlfa0());
    EXPECT_EQ("", profilTab.GetTable());
}

TEST(CalibrationTypeProfil, ParseTab)
{
    // The 9.0 is there to show that ParseTab empties the vectors before it fills them.
    std::vector<double> first{9.0};
    std::vector<double> second;
    // Blank lines are skipped, and spaces, tabs and carriage returns around the numbers do not
    // count.
    CCalibrationTypeProfil::ParseTab("1 2\r\n\r\n 3\t4 \r\n", first, second);
    EXPECT_EQ((std::vector<double>{1.0, 3.0}), first);
    EXPECT_EQ((std::vector<double>{2.0, 4.0}), second);

    // The rows before a bad one stay.
    EXPECT_EQ("CalibrationTypeProfil::ParseTab - invalid table format",
              MessageOf([&] { CCalibrationTypeProfil::ParseTab("-1.5 2e3\n1 2 3\n5 6", first, second); }));
    // The row of three numbers stops the parse, so neither its own values nor the 5 and 6 after it
    // arrive.
    EXPECT_EQ((std::vector<double>{-1.5}), first);
    EXPECT_EQ((std::vector<double>{2000.0}), second);
    EXPECT_EQ("CalibrationTypeProfil::ParseTab - invalid table format",
              MessageOf([&] { CCalibrationTypeProfil::ParseTab("7\n", first, second); }));

    EXPECT_THROW(CCalibrationTypeProfil::ParseTab("1 x", first, second), Poco::SyntaxException);
    // The first 33 characters are the fixed part of the text; the refused token follows after a
    // colon.
    EXPECT_EQ("Not a valid floating-point number",
              MessageOf([&] { CCalibrationTypeProfil::ParseTab("1 x", first, second); }).substr(0, 33));
}

TEST(CalibrationTypeProfil, ParseTabTakesOnlyTokensThatAreWhollyANumber)
{
    const struct {
        const char* legend;
        const char* token;
    } kRows[] = {
        {"decimal comma, which a general parser reads as 15", "1,5"},
        {"thousands separator", "1,000.5"},
        {"trailing letters", "1.5mm"},
        {"hexadecimal", "0x10"},
        {"exponent without digits", "1e"},
        {"two points", "1..2"},
        {"two signs", "+-1"},
    };
    for (const auto& row : kRows) {
        std::vector<double> first;
        std::vector<double> second;
        const std::string table = std::string("0 1\n2 ") + row.token + "\n";
        EXPECT_EQ(std::string("Not a valid floating-point number: ") + row.token,
                  MessageOf([&] { CCalibrationTypeProfil::ParseTab(table, first, second); }))
            << row.legend;
        // The 2 that precedes the bad token in its row is not kept, while the row before it is.
        EXPECT_EQ((std::vector<double>{0.0}), first) << row.legend;
    }
    std::vector<double> first;
    std::vector<double> second;
    // Accepted, by contrast: a leading plus, a capital E, and a point with no digits before or
    // after it, so .5 is 0.5 and 7. is 7.
    CCalibrationTypeProfil::ParseTab("+1.5 -2E-1\n.5 7.", first, second);
    EXPECT_EQ((std::vector<double>{1.5, 0.5}), first);
    EXPECT_EQ((std::vector<double>{-0.2, 7.0}), second);
}
