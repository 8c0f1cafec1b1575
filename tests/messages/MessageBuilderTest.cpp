// The general answers and display texts as the core always sends them.
#include <string>

#include <gtest/gtest.h>

#include "messages/CommonApp.pb.h"
#include "messages/MessageBuilder.h"

#include "HexBytes.h"

namespace {

namespace pb = zav::protobuf;

TEST(MessageBuilderTest, ProcessingFailedJoinsReasonAndDetail)
{
    pb::MessageProcessingFailed failed;
    CMessageBuilder::FillProcessingFailed(failed, CMessageBuilder::kInvalidInMessage, "Ident");
    // The detail is appended after " -> ", and the {0} of the reason stays in the text as it is,
    // since no parameter is added.
    EXPECT_EQ("Invalid in message {0} ! -> Ident", failed.message().msgid());
    EXPECT_EQ(pb::LocalizableMessage::messageFormat, failed.message().formatsyntax());
    EXPECT_FALSE(failed.message().has_msgid2());
    EXPECT_FALSE(failed.message().has_n());
    EXPECT_EQ(0, failed.message().parameters_size());

    // The same object is filled a second time, so the exact bytes also prove that the "Ident" text
    // is gone. The new text has 27 bytes (0x1B); with two bytes for formatSyntax and two for the
    // text's tag and length, field 1 holds 31 (0x1F).
    CMessageBuilder::FillProcessingFailed(failed, CMessageBuilder::kInvalidMessageType, "77");
    // Field 1 holding formatSyntax 1 and the text, nothing else.
    EXPECT_EQ(HexBytes::ToHex(std::string("\x0A\x1F\x08\x01\x12\x1B") + "Invalid message type! -> 77"),
              HexBytes::ToHex(failed.SerializeAsString()));
}

TEST(MessageBuilderTest, SuccessResponseCarriesAReasonOnlyWhenThereIsAText)
{
    pb::SuccessResponse response;
    CMessageBuilder::FillSuccess(response, false, "System cannot change state 'Idle' -> 'HwStart'");
    EXPECT_FALSE(response.wasactionsuccessful());
    ASSERT_TRUE(response.has_failurereason());
    EXPECT_EQ("System cannot change state 'Idle' -> 'HwStart'", response.failurereason().msgid());

    // Reused for the next answer: nothing of the previous one remains.
    CMessageBuilder::FillSuccess(response, false);
    EXPECT_FALSE(response.has_failurereason());
    // A false result is still written out, as tag 08 and value 00, so the receiver can tell it
    // from a missing one.
    EXPECT_EQ("08 00", HexBytes::ToHex(response.SerializeAsString()));
    CMessageBuilder::FillSuccess(response, true);
    EXPECT_EQ("08 01", HexBytes::ToHex(response.SerializeAsString()));
}

TEST(MessageBuilderTest, PatternCarriesOneRealParameter)
{
    pb::LocalizableMessage progress;
    // A value planted beforehand shows that FillPattern clears the message before it sets its own
    // fields.
    progress.set_msgid2("left over");
    CMessageBuilder::FillPattern(progress, "Progess :{0} %", 42.5);
    EXPECT_EQ("Progess :{0} %", progress.msgid());
    EXPECT_FALSE(progress.has_msgid2());
    // The count must be asserted first, because parameters(0) may not be read on an empty list.
    ASSERT_EQ(1, progress.parameters_size());
    EXPECT_TRUE(progress.parameters(0).has_doubleparameter());
    EXPECT_FALSE(progress.parameters(0).has_stringparameter());
    // 42.5 is exact in binary, so plain equality holds without a tolerance.
    EXPECT_EQ(42.5, progress.parameters(0).doubleparameter());
}

}  // namespace
