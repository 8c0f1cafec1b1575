// The control protocol's message codecs and bodies, on byte strings.
#include "CtrlContent.h"

#include <opix/StringUtils.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace opix;

namespace {
// Feeds hand-built byte strings to the control-message codecs and compares the parsed fields or
// built bytes with literal expectations. The words helper lays out whole 32-bit values through the
// library's own u32ToString, so those expectations follow the codec's word order, while
// network-order addresses and ports are spelled out as escaped bytes. Embedded NULs matter
// throughout, so strings that contain them are built with an explicit length. Refusals are checked
// by exception text or by a false return.
std::string words(std::initializer_list<uint32_t> values)
{
    std::string bytes;
    for (uint32_t value : values)
        bytes += u32ToString(value);
    return bytes;
}
} // namespace

TEST(CtrlContent, SplitsReplyIntoHeadAndBody)
{
    CtrlContent content = stringToCtrlContent(words({0x20001, 7, 2, 0}));
    EXPECT_EQ(0x20001u, content.id);
    EXPECT_EQ(7u, content.transaction);
    EXPECT_EQ(words({2, 0}), content.body);
    EXPECT_EQ("", stringToCtrlContent(words({0x20001, 7})).body);
    EXPECT_THROW(
        {
            try {
                // Seven bytes is one short of the two words a head needs. The handler rethrows
                // after checking the text, so that EXPECT_THROW still sees the exception type.
                stringToCtrlContentHead(std::string(7, '\0'));
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ("bad indata to stringToCtrlContentHead", error.what());
                throw;
            }
        },
        std::runtime_error);
}

TEST(CtrlContent, UnpacksAcknowledgementAndAutoLoadOrRefuses)
{
    EXPECT_EQ(std::make_pair(5u, 0xABE3u), ctrlContentToAck(stringToCtrlContent(words({0x20001, 1, 5, 0xABE3}))));
    struct Case {
        const char* legend;
        std::string reply;
    } refused[] = {{"id and transaction only", words({0x20001, 1})},
                   {"another reply id", words({0x20002, 1, 5, 0})},
                   {"one word of body", words({0x20001, 1, 5})}};
    for (const Case& row : refused) {
        try {
            ctrlContentToAck(stringToCtrlContent(row.reply));
            // Reached only when the unpacking did not throw. All three rows must end in the same
            // message, whatever made the reply unusable.
            ADD_FAILURE() << row.legend;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ("error unpacking CTRL_MSG_ACK", error.what()) << row.legend;
        }
    }
    EXPECT_EQ(std::make_pair(3u, 1u), ctrlContentToAutoLoadParams(stringToCtrlContent(words({0x20010, 0, 3, 1}))));
    try {
        ctrlContentToAutoLoadParams(stringToCtrlContent(words({0x20010, 0, 3})));
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("error unpacking CTRL_MSG_AUTOLOADPARAMS", error.what());
    }
}

TEST(CtrlContent, BuildsBodiesWithNetworkOrderOnlyWhereMarked)
{
    EXPECT_EQ(words({0, 1536, 5004}), streamConfigurationBody(0, 1536, 5004, 0));
    // With a second port, both share the third word: 5006 in the upper 16 bits and 5004 in the
    // lower. A second port of 0 leaves plain 5004, as in the expectation before.
    EXPECT_EQ(words({1, 2, 5004u | (5006u << 16)}), streamConfigurationBody(1, 2, 5004, 5006));
    EXPECT_EQ(std::string("Measurement\0", 12), withNul("Measurement"));

    const std::string setup = setupChannelBody(0x100, false, 0x7F000001, 0x16A8);
    ASSERT_EQ(16u, setup.size());
    EXPECT_EQ(words({0x100, 1}), setup.substr(0, 8));
    EXPECT_EQ(std::string("\x7F\x00\x00\x01\x16\xA8\x00\x00", 8), setup.substr(8));

    // Here the address is passed as it lies in memory, whereas setupChannelBody takes 0x7F000001
    // as a number; both must yield the bytes 7F 00 00 01. The third word, 32, is the datagram's
    // own length.
    const std::string request = requestControlDatagram(false, 0x0100007F /* 127.0.0.1 as stored */, 40000);
    ASSERT_EQ(32u, request.size());
    EXPECT_EQ(words({0x200, 0, 32, 0xC, 0, 1}), request.substr(0, 24));
    EXPECT_EQ(std::string("\x7F\x00\x00\x01\x9C\x40\x00\x00", 8), request.substr(24));
    EXPECT_EQ(0x16A8, readU16NetworkOrder(std::string("\x16\xA8", 2), 0));
}

TEST(CtrlContent, SplitsConfigurationListsAtEveryComma)
{
    // A text with n commas gives n + 1 names, so empty names are kept and an empty text gives one
    // empty name rather than an empty list.
    struct Case {
        const char* legend;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"three names", "Measurement,Image,Calib", {"Measurement", "Image", "Calib"}},
        {"one name", "Measurement", {"Measurement"}},
        {"trailing comma", "Measurement,", {"Measurement", ""}},
        {"two commas in a row", "A,,B", {"A", "", "B"}},
        {"empty body", "", {""}},
        {"last name ends at NUL", std::string("A,B\0junk", 8), {"A", "B"}},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.names, splitAvailableConfigurations(row.text)) << row.legend;
}

TEST(CtrlContent, SplitsCameraInfoIntoThreeTextsOrRefuses)
{
    std::string first, second, third;
    const std::string reply = words({0x2000C, 0}) + std::string("fw 1.2\0v3\0SN42\0extra\0", 22);
    ASSERT_TRUE(splitCameraInfo(reply, 8, first, second, third));
    EXPECT_EQ("fw 1.2", first);
    EXPECT_EQ("v3", second);
    EXPECT_EQ("SN42", third);
    EXPECT_TRUE(splitCameraInfo(words({0, 0}) + std::string("\0\0\0", 3), 8, first, second, third));
    EXPECT_EQ("", second);
    // The third text has no closing NUL, so the split is refused; three bare NULs above are
    // accepted as three empty texts.
    EXPECT_FALSE(splitCameraInfo(words({0, 0}) + std::string("a\0b\0c", 5), 8, first, second, third));
}

TEST(CtrlContent, ReadsTextsAndWordsWithinTheReply)
{
    uint32_t value = 0;
    // Offset 8 leaves three of the eleven bytes, one too few for a word; the twelve-byte reply
    // below fits exactly.
    EXPECT_FALSE(readU32(std::string(11, '\0'), 8, value));
    EXPECT_TRUE(readU32(words({1, 2, 3}), 8, value));
    EXPECT_EQ(3u, value);
    EXPECT_EQ("Running", readTextToNul(words({0x20002, 0}) + std::string("Running\0x", 9), 8));
    EXPECT_EQ("Halted", readTextToNul(words({0x20002, 0}) + "Halted", 8));
    // The offset lies beyond this four-byte reply, which must give an empty text rather than a
    // read past the end.
    EXPECT_EQ("", readTextToNul(words({0x20002}), 8));
}
