/*
 * Builds one response with valid and broken UTF-8 in nested, repeated and bytes fields, has it
 * repaired in place, then compares field by field. The expected texts show one replacement
 * character for each broken byte, not one for each broken sequence.
 */
#include "messages/CommonApp.pb.h"
#include "messages/OutgoingText.h"

#include <gtest/gtest.h>

#include <string>

namespace pb = zav::protobuf;

namespace {

// U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xef\xbf\xbd";

}  // namespace

// Strings at every depth and in repeated fields are repaired byte by byte; valid UTF-8 stays as it is, and
// the binary contents of a bytes field are never touched.
TEST(OutgoingText, EveryStringFieldAtAnyDepthBecomesValidUtf8AndBytesFieldsStay)
{
    pb::ResponseSignalData response;
    pb::SignalData* data = response.add_signaldata();
    data->mutable_signalkey()->set_domain("TVK \xc3\xa4");
    data->mutable_signalkey()->set_signalid("km\xff");
    data->mutable_signalkey()->set_israwdata(false);
    data->set_signaldatatype(pb::stringData);
    data->set_index(0);
    data->add_stringdata("ok");
    data->add_stringdata("cut \xc3");
    data->add_yplots()->add_yvalues(1.5);
    pb::BinaryData* binary = data->add_binarydata();
    // A UTF-16 surrogate in three bytes has the form of UTF-8 but is not valid, so three
    // replacements are expected.
    binary->set_description("\xed\xa0\x80");
    // The explicit length is needed because the zero byte would otherwise end the string after one
    // byte.
    const std::string contents("\xff\x00\xfe", 3);
    binary->set_contents(contents);
    response.mutable_failurereason()->set_msgid("Path='/tmp/\xff\xfe'");

    OutgoingText::MakeStringsValidUtf8(response);

    const pb::SignalData& repaired = response.signaldata(0);
    EXPECT_EQ("TVK \xc3\xa4", repaired.signalkey().domain());
    EXPECT_EQ("km" + kReplacement, repaired.signalkey().signalid());
    EXPECT_EQ("ok", repaired.stringdata(0));
    EXPECT_EQ("cut " + kReplacement, repaired.stringdata(1));
    EXPECT_EQ(kReplacement + kReplacement + kReplacement, repaired.binarydata(0).description());
    EXPECT_EQ(contents, repaired.binarydata(0).contents());
    EXPECT_EQ(1.5, repaired.yplots(0).yvalues(0));
    EXPECT_EQ("Path='/tmp/" + kReplacement + kReplacement + "'", response.failurereason().msgid());
}
