// String handles and the library's string helpers, through the exported interface.
#include <opix/StringH.h>
#include <opix/StringHandleError.h>
#include <opix/StringUtils.h>
#include <opix/StringVH.h>

#include <gtest/gtest.h>

#include <string>

using namespace opix;

// An unfilled handle gives a terminated empty text, so a reader needs no null check; an unfilled
// StringVH below answers nullptr instead.
TEST(StringH, EmptyHandleReadsAsEmptyText)
{
    StringH handle;
    ASSERT_NE(handle.c_str(), nullptr);
    EXPECT_STREQ(handle.c_str(), "");
    EXPECT_EQ(handle.length(), 0u);
}

TEST(StringH, SecondInitThrowsAndKeepsFirstText)
{
    StringH handle;
    // The length is given because the text holds a zero byte: 5 + 1 + 4 = 10. Built from the
    // literal alone, the string would end after "first".
    handle.init(std::string("first\0text", 10));
    EXPECT_EQ(handle.length(), 10u);
    try {
        handle.init("second");
        FAIL() << "a filled handle was filled again";
    } catch (const StringHandleError& error) {
        EXPECT_STREQ(error.what(), "StringH already inited");
    }
    // The refused init left the handle as it was. Comparing by length covers the four bytes behind
    // the zero too, which EXPECT_STREQ would not reach.
    EXPECT_EQ(std::string(handle.c_str(), handle.length()), std::string("first\0text", 10));
}

TEST(StringVH, ListIsMadeOnceAndReadByIndex)
{
    StringVH list;
    EXPECT_EQ(list.length(), 0u);
    // An index past the end yields nullptr, not an empty text, whether the list is unmade, as
    // here, or merely shorter, as with index 2 below.
    EXPECT_EQ(list.c_str(0), nullptr);
    try {
        list.add("early");
        FAIL() << "add before init was accepted";
    } catch (const StringHandleError& error) {
        EXPECT_STREQ(error.what(), "StringVH not inited");
    }
    // The list has to be made before the first add, and the failed add above does not count as
    // making it.
    list.init();
    list.add("one");
    list.add(std::string("two"));
    EXPECT_EQ(list.length(), 2u);
    EXPECT_STREQ(list.c_str(1), "two");
    EXPECT_EQ(list.c_str(2), nullptr);
    try {
        list.init();
        FAIL() << "a second list was made";
    } catch (const StringHandleError& error) {
        EXPECT_STREQ(error.what(), "StringVH already inited");
    }
    // The refused second init must not empty the list: both entries are still counted.
    EXPECT_EQ(list.length(), 2u);
}

TEST(U32Codec, LittleEndianRoundTrip)
{
    // 258 is 1 * 256 + 2, so the low byte 2 comes first, then 1, then two zero bytes.
    const std::string bytes = u32ToString(258);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes, std::string("\x02\x01\x00\x00", 4));
    EXPECT_EQ(stringToU32(bytes), 258u);
    EXPECT_EQ(u32ToString(0), std::string(4, '\0'));
    // Each byte of this value is 0x80 or above, so a signed char widened without masking would
    // spoil the result.
    EXPECT_EQ(stringToU32(u32ToString(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(U32Codec, ReadsOnlyTheBytesThereAre)
{
    // Missing high bytes count as zero and bytes after the fourth are ignored, so input of any
    // length gives a number. The single 0xFF must read as 255, not as a sign-extended value.
    struct Row {
        const char* legend;
        std::string bytes;
        uint32_t expected;
    } rows[] = {
        {"six bytes: the first four count", std::string("\x01\x02\x03\x04\x05\x06", 6), 0x04030201u},
        {"empty datagram", std::string(), 0u},
        {"one byte", std::string("\xFF", 1), 0xFFu},
        {"three bytes, high byte missing", std::string("\x01\x02\x03", 3), 0x030201u},
    };
    for (const Row& row : rows) {
        // Copy into an exactly sized heap block so that AddressSanitizer sees any read past the end.
        const std::string exact(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(stringToU32(exact), row.expected) << row.legend;
    }
}

TEST(EqualsNoCase, ComparesLengthAndLettersIgnoringCase)
{
    EXPECT_TRUE(equalsNoCase("Range", "RANGE"));
    EXPECT_FALSE(equalsNoCase("Range", "Range "));
    EXPECT_TRUE(equalsNoCase("", ""));
    EXPECT_FALSE(equalsNoCase("Mark", "Marc"));
}

TEST(Trim, RemovesBlanksTabsAndLineEndsAtBothEnds)
{
    // The blank inside "a b" stays, and a text of blanks alone comes back unchanged rather than
    // empty.
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {"  a b\t\r\n", "a b"},
        {"   ", "   "},
        {"", ""},
        {"\tx", "x"},
    };
    for (Row& row : rows) {
        // trim works in place, so a copy is cut and the row keeps its text for the failure
        // message.
        std::string text = row.text;
        trim(text);
        EXPECT_EQ(text, row.expected) << "'" << row.text << "'";
    }
}
