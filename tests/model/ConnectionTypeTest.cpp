/*
 * Pins down how connection types turn Init arguments into usable values: a port name into a
 * number, a zero initial speed into the working speed, a hexadecimal separator text into bytes.
 * Those tests call Init and read the result back through the getters. The last one calls InitGuard
 * instead, which the four derived types refuse and the base accepts. Refusals are compared by the
 * message text that MessageOf returns.
 */
#include "ModelFixtures.h"

#include "model/ConnectionTypeFile.h"
#include "model/ConnectionTypeFunc.h"
#include "model/ConnectionTypeSerial.h"
#include "model/ConnectionTypeTCP.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

using modeltest::MessageOf;

TEST(ConnectionTypeSerial, PortNumbers)
{
    // Only COM in either case followed by one digit from 1 to 9 yields a number here; a second
    // digit, a zero, a missing digit or a stray space gives 0.
    const struct {
        const char* port;
        int number;
    } cases[] = {
        {"COM1", 1}, {"com9", 9}, {"Com5", 5}, {"COM10", 0}, {"COM0", 0}, {"COM", 0}, {"COM1 ", 0}, {"COM 3", 0},
        {"/dev/ttyS0", 0},
    };
    for (const auto& c : cases) {
        CConnectionTypeSerial serial;
        serial.Init(c.port, 9600, 0);
        EXPECT_EQ(c.number, serial.GetPortNumber()) << c.port;
    }
}

TEST(ConnectionTypeSerial, SpeedInitZeroMeansSpeed)
{
    CConnectionTypeSerial serial;
    // A third argument of 0 falls back to the speed, so 115200 is read back; 9600 below is kept as
    // given.
    serial.Init("COM3", 115200, 0);
    EXPECT_EQ(115200, serial.GetSpeedInit());
    serial.Init("COM3", 115200, 9600);
    EXPECT_EQ(9600, serial.GetSpeedInit());
    serial.Reset();
    EXPECT_EQ("", serial.GetPort());
    EXPECT_EQ(0, serial.GetSpeed());
}

TEST(ConnectionTypeFile, Separators)
{
    // Two digits make one byte after an optional 0x, so 2C3 gives 0x2C and a lone 7 gives nothing.
    const struct {
        const char* legend;
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"prefixed CR LF", "0x0D0A", {13, 10}},
        {"lower-case digits without prefix", "0d0a", {13, 10}},
        {"one byte", "0x2C", {44}},
        {"odd last digit ignored", "2C3", {44}},
        {"empty text", "", {}},
        {"prefix alone", "0x", {}},
        {"single digit", "7", {}},
    };
    for (const auto& c : cases) {
        CConnectionTypeFile file;
        file.Init("replay.bin", 0, c.text);
        ASSERT_EQ(c.bytes.size(), file.GetSeparatorLength()) << c.legend;
        // Without bytes the pointer is null, so this case is checked apart from the range
        // comparison.
        if (c.bytes.empty())
            EXPECT_EQ(nullptr, file.GetSeparator()) << c.legend;
        else
            EXPECT_EQ(c.bytes, std::vector<uint8_t>(file.GetSeparator(),
                                                    file.GetSeparator() + file.GetSeparatorLength()))
                << c.legend;
    }
}

TEST(ConnectionTypeFile, BadSeparatorsAreRefused)
{
    // The prefix must be a lower-case 0x, and a sign is no digit, so the pair +1 is refused. The
    // last text is 512 digits, 256 bytes, one more than fits.
    for (const std::string& text : std::vector<std::string>{"0xZZ", "0X2C", "2G", "0x0D0A+1", std::string(512, 'A')}) {
        CConnectionTypeFile file;
        EXPECT_EQ("ConnectionTypeFile - init - incorrect separator", MessageOf([&] { file.Init("f", 1, text); }))
            << text.substr(0, 20);
    }
    // 255 bytes is the most the one-byte length counts.
    CConnectionTypeFile longest;
    longest.Init("f", 1, std::string(510, 'a'));
    EXPECT_EQ(255, longest.GetSeparatorLength());
    // The last of the 255 bytes, at index 254, comes from the final pair aa.
    EXPECT_EQ(0xAA, longest.GetSeparator()[254]);
}

TEST(ConnectionType, EveryKindRefusesTheWrongInitPath)
{
    CConnectionTypeSerial serial;
    CConnectionTypeTCP tcp;
    CConnectionTypeFunc func;
    CConnectionTypeFile file;
    EXPECT_EQ("ConnectionTypeSerial - init - inappropriate Init call", MessageOf([&] { serial.InitGuard(); }));
    EXPECT_EQ("ConnectionTypeTCP - init - inappropriate Init call", MessageOf([&] { tcp.InitGuard(); }));
    EXPECT_EQ("ConnectionTypeFunc - init - inappropriate Init call", MessageOf([&] { func.InitGuard(); }));
    EXPECT_EQ("ConnectionTypeFile - init - inappropriate Init call", MessageOf([&] { file.InitGuard(); }));
    // The messages above say nothing of the exception's type, so it is checked once here.
    EXPECT_THROW(serial.InitGuard(), ZavCfgException);
    CConnectionType base;
    EXPECT_NO_THROW(base.InitGuard());
}
