/*
 * Runs one table of byte strings through both the validity check and the repair, so that the two
 * must agree on what is invalid. Valid text has to come back unchanged.
 */
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

const struct {
    const char* legend;
    std::string text;
    bool valid;
    // The bytes ef bf bd are U+FFFD, the replacement character. One stands for each bad byte, not
    // for each bad sequence: the two bytes of the cut e2 82 give two of them.
    std::string readable;
} kCases[] = {
    {"empty", "", true, ""},
    {"ASCII with control characters", "a\tb\x01", true, "a\tb\x01"},
    {"two, three and four bytes", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x9a\x86", true, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x9a\x86"},
    {"highest characters XML allows", "\xef\xbf\xbd\xf4\x8f\xbf\xbf", true, "\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
    {"bytes that start nothing", "\xff\xfe", false, "\xef\xbf\xbd\xef\xbf\xbd"},
    {"a lone continuation byte", "a\x80z", false, "a\xef\xbf\xbdz"},
    {"overlong slash", "\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong three-byte form", "\xe0\x80\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"encoded surrogate", "\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"U+FFFE", "\xef\xbf\xbe", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"U+FFFF", "x\xef\xbf\xbf", false, "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"cut short at the end", "ok\xe2\x82", false, "ok\xef\xbf\xbd\xef\xbf\xbd"},
};

}  // namespace

TEST(Utf8Text, TellsValidTextAndReplacesEveryByteOfAnInvalidSequence)
{
    for (const auto& c : kCases) {
        EXPECT_EQ(c.valid, Utf8Text::IsValid(c.text)) << c.legend;
        EXPECT_EQ(c.readable, Utf8Text::Readable(c.text)) << c.legend;
        // Whatever the input, the repaired text must itself pass the check, which holds because
        // U+FFFD is valid.
        EXPECT_TRUE(Utf8Text::IsValid(Utf8Text::Readable(c.text))) << c.legend;
    }
}
