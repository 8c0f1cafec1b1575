// The NMEA field scanner: field extents, empty fields, widths, and that no field writes past its target
// or reads past the given length.
#include "devices/NmeaScan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Passes the size of the string instead of relying on a closing zero, so a NUL inside the text
// reaches the scanner. The three targets must match the order of the conversions in the format.
int Scan(const std::string& text, const char* format, double* value, char* letter, int32_t* number)
{
    return NmeaScan(text.data(), static_cast<int>(text.size()), format, value, letter, number);
}

TEST(NmeaScan, FieldsAreSplitAtTheFormatCharacterThatFollows)
{
    struct Case {
        const char* legend;
        std::string text;
        // Either the number of fields converted, empty ones included, or kNmeaScanNotANumber in
        // place of the count.
        int conversions;
        double value;
        char letter;
        int32_t number;
    };
    // The values -1.0, '?' and -7 are the presets, so they mean that a target was not written.
    // Fields before a faulty one keep their results: 1e2 and W are stored before 0x1F fails. The
    // NUL case gives its length of 17 because the string would otherwise end at the NUL, and its
    // literal is split because \007 would be read as one octal character.
    const Case cases[] = {
        {"all three fields", "$X,12.5,N,42*", 3, 12.5, 'N', 42},
        {"empty fields still count and leave the targets", "$X,,,*", 3, -1.0, '?', -7},
        {"empty letter field before a comma", "$X,1.0,,3*", 3, 1.0, '?', 3},
        {"literal mismatch ends the scan before the first field", "$Y,1.0,N,3*", 0, -1.0, '?', -7},
        {"text ending inside the fields", "$X,2.0,S", 2, 2.0, 'S', -7},
        {"last field without its terminator runs to the end", "$X,2.0,S,77", 3, 2.0, 'S', 77},
        {"a decimal exponent is part of a floating-point field", "$X,1e2,W,42*", 3, 100.0, 'W', 42},
        {"a signed number", "$X,-0.5,W,+3*", 3, -0.5, 'W', 3},
        {"hexadecimal text in a decimal field fails the scan", "$X,1e2,W,0x1F*", kNmeaScanNotANumber, 100.0,
         'W', -7},
        {"a letter after the digits fails the scan", "$X,4807.038N,W,1*", kNmeaScanNotANumber, -1.0, '?', -7},
        {"a space before the digits fails the scan", "$X, 12.5,N,1*", kNmeaScanNotANumber, -1.0, '?', -7},
        {"a point in an integer field fails the scan", "$X,1.0,N,3.0*", kNmeaScanNotANumber, 1.0, 'N', -7},
        {"an exponent without digits fails the scan", "$X,1e,N,3*", kNmeaScanNotANumber, -1.0, '?', -7},
        {"a lone point fails the scan", "$X,.,N,3*", kNmeaScanNotANumber, -1.0, '?', -7},
        {"a NUL inside a field fails the scan", std::string("$X,48\0" "07.038,N,3*", 17), kNmeaScanNotANumber,
         -1.0, '?', -7},
    };
    for (const Case& c : cases) {
        // Set again for each case, so that a value from the case before cannot pass for an
        // untouched target.
        double value = -1.0;
        char letter = '?';
        int32_t number = -7;
        EXPECT_EQ(Scan(c.text, "$X,%f,%C,%d*", &value, &letter, &number), c.conversions) << c.legend;
        EXPECT_EQ(value, c.value) << c.legend;
        EXPECT_EQ(letter, c.letter) << c.legend;
        EXPECT_EQ(number, c.number) << c.legend;
    }
}

TEST(NmeaScan, WidthsTakeExactlyThatManyCharacters)
{
    int32_t day = 0, month = 0, year = 0;
    EXPECT_EQ(NmeaScan("230394", 6, "%2d%2d%2d", &day, &month, &year), 3);
    EXPECT_EQ(day, 23);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(year, 94);

    // With -1 in place first, the check below can tell a year that was left alone from one that
    // was written as 0.
    day = month = year = -1;
    EXPECT_EQ(NmeaScan("23031", 5, "%2d%2d%2d", &day, &month, &year), 3) << "the third field runs past the text";
    EXPECT_EQ(year, -1);
}

TEST(NmeaScan, IntegerBasesAndClamping)
{
    // The same digits differ by base: 1F is 31 and octal 17 is 15. The last target starts at 5 so
    // that the expected 0 must have been written by the scan.
    int32_t hex = 0, octal = 0, big = 0, tooLong = 5;
    const std::string longField(300, '7');
    const std::string text = "1F,17,99999999999," + longField;
    EXPECT_EQ(NmeaScan(text.data(), static_cast<int>(text.size()), "%x,%o,%d,%d", &hex, &octal, &big, &tooLong), 4);
    EXPECT_EQ(hex, 0x1F);
    EXPECT_EQ(octal, 017);
    EXPECT_EQ(big, INT32_MAX);
    EXPECT_EQ(tooLong, 0) << "fields of 256 characters or more read as 0";
}

TEST(NmeaScan, TextFieldsNeverWritePastTheirBuffer)
{
    char guardBefore[8];
    char buffer[8];
    char guardAfter[8];
    std::memset(guardBefore, 'G', sizeof guardBefore);
    std::memset(buffer, 'B', sizeof buffer);
    std::memset(guardAfter, 'G', sizeof guardAfter);

    int32_t number = 0;
    // A text field takes two arguments, the buffer and its size. Seven characters and the closing
    // zero fill the eight bytes exactly.
    EXPECT_EQ(NmeaScan("abcdefg,5", 9, "%s,%d", buffer, sizeof buffer, &number), 2) << "seven characters fit";
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(number, 5);

    std::memset(buffer, 'B', sizeof buffer);
    number = 0;
    // Eight characters would need nine bytes. The field is refused whole instead of being cut: the
    // buffer keeps its fill, the count stays 0 and the number after it is never reached.
    EXPECT_EQ(NmeaScan("abcdefgh,5", 10, "%s,%d", buffer, sizeof buffer, &number), 0)
        << "eight characters and the zero do not fit: the scan ends";
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'B'));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(std::string(guardBefore, sizeof guardBefore), std::string(8, 'G'));
    EXPECT_EQ(std::string(guardAfter, sizeof guardAfter), std::string(8, 'G'));
}

TEST(NmeaScan, NeverReadsPastTheGivenLength)
{
    // The field would continue in memory behind the length; the scanner must stop at the length.
    const char text[] = "$X,12.5,N,4299999";
    double value = 0;
    char letter = 0;
    int32_t number = 0;
    // The first 11 characters end just after the 4, so the result is 4 and not 4299999. The field
    // counts although its '*' was not met.
    EXPECT_EQ(NmeaScan(text, 11, "$X,%f,%C,%d*", &value, &letter, &number), 3);
    EXPECT_EQ(number, 4);
}

TEST(NmeaScan, UnknownConversionEndsTheScan)
{
    int32_t number = 0;
    // No target is passed for the second conversion, so the scan has to end before it fetches an
    // argument for it. The first number still counts.
    EXPECT_EQ(NmeaScan("1,2", 3, "%d,%q", &number), 1);
    EXPECT_EQ(NmeaScan("1,2", 3, "%d,%", &number), 1);
}

}  // namespace
