// The table of message codes: exactly the 42 codes of the GUI link, each naming an existing message of
// the right schema file, and the codes that the core refuses known as such.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodeTable.h"
#include "messages/MessageCodes.pb.h"

namespace {

// Written out by hand, not taken from the table or the enum, so that it can check both. A new code
// has to be added here as well, and to kRefusedCodes if the core does not take it.
const std::set<int> kCodes = {0,    1,    10,   11,   20,   21,   23,   30,   31,   41,   42,   1000, 1001, 1010,
                              1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1020, 1021, 1022, 1023, 1024, 1025,
                              1026, 2001, 2002, 2003, 2004, 2005, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008};

// Valid codes that the core answers with MessageProcessingFailed: what it only sends, and 2005.
const std::set<int> kRefusedCodes = {10, 11, 21, 31, 42, 1001, 1021, 1023, 1025, 2003, 2005, 3004};

TEST(MessageCodeTableTest, AcceptsExactlyTheCodesOfTheLink)
{
    // A set drops duplicates, so a number typed twice above would show up here as a count below
    // 42.
    ASSERT_EQ(42u, kCodes.size());
    // The range reaches past 16 bits on both sides, to catch a lookup that cuts the code down to
    // the 16 bits of the frame header: 66536 and -64536 would both turn into 1000 and pass as
    // valid. ASSERT ends the test at the first mismatch instead of reporting up to 140001 of them.
    for (int code = -70000; code <= 70000; ++code) {
        const bool isCode = kCodes.count(code) != 0;
        ASSERT_EQ(isCode, CMessageCodeTable::IsValid(code)) << code;
        ASSERT_EQ(isCode, zav::protobuf::MessageCodes_IsValid(code)) << code;
        ASSERT_EQ(isCode, CMessageCodeTable::Find(code) != nullptr) << code;
        ASSERT_EQ(isCode, CMessageCodeTable::NewMessage(code) != nullptr) << code;
    }
    // Numbers in the gaps between the codes and just beyond the ends of their ranges, then the
    // largest value that the header's code field can hold.
    for (int notACode : {2, 22, 1019, 1027, 2000, 2006, 3000, 3009, 65535}) {
        EXPECT_FALSE(CMessageCodeTable::IsValid(notACode)) << notACode;
    }
}

TEST(MessageCodeTableTest, EachCodeNamesItsMessageInTheFileOfItsRange)
{
    const google::protobuf::EnumDescriptor* codes = zav::protobuf::MessageCodes_descriptor();
    ASSERT_EQ(static_cast<int>(CMessageCodeTable::kCodeCount), codes->value_count());
    // Starts below 0 because 0 is itself a code. Each entry must then be greater than the one
    // before, which demands ascending order and rules out duplicates in one comparison.
    int previous = -1;
    for (const S_MessageCodeInfo& entry : CMessageCodeTable::Entries()) {
        const google::protobuf::Descriptor* message = entry.descriptor();
        // Everything below reads through the descriptor, so a null one has to end the test here.
        ASSERT_NE(nullptr, message);
        SCOPED_TRACE(message->name());
        EXPECT_GT(entry.code, previous);
        previous = entry.code;
        EXPECT_EQ("zav.protobuf." + message->name(), message->full_name());
        EXPECT_EQ("mc_" + message->name(), zav::protobuf::MessageCodes_Name(entry.code));
        // Generated messages have one descriptor object per type, so comparing the pointers is
        // enough to show that the code creates the very type its entry names.
        EXPECT_EQ(message, CMessageCodeTable::NewMessage(entry.code)->GetDescriptor());

        // The upper bounds are tried in ascending order and the file of the last range is the
        // default. Code 1010, for example, fails the test for 42 and passes the one for 1026,
        // giving MeasurementApp.proto; 3001 passes none and keeps CalibrationApp.proto.
        std::string file = "CalibrationApp.proto";
        if (entry.code <= 42) {
            file = "CommonApp.proto";
        } else if (entry.code <= 1026) {
            file = "MeasurementApp.proto";
        } else if (entry.code <= 2005) {
            file = "OfflineApp.proto";
        }
        EXPECT_EQ(file, message->file()->name());
    }
}

TEST(MessageCodeTableTest, TheCoreTakesRequestsAndCommandsButRefusesWhatItOnlySends)
{
    for (int code : kCodes) {
        const S_MessageCodeInfo* entry = CMessageCodeTable::Find(code);
        const std::string name = entry->descriptor()->name();
        SCOPED_TRACE(name);
        // Refusal is looked up in the set and not derived from the direction, because 2005 is
        // refused although it is not among the messages that the core only sends. The function and
        // the field of the entry must both agree with the set.
        const bool refused = kRefusedCodes.count(code) != 0;
        EXPECT_EQ(!refused, CMessageCodeTable::IsTakenByCore(code));
        EXPECT_EQ(!refused, entry->takenByCore);

        // Requests and commands go from the GUI; answers come from the core, with Ident going both ways.
        const bool fromGui = name.rfind("Request", 0) == 0 || name.find("Command") != std::string::npos;
        // Ident neither starts with "Request" nor contains "Command", so the name rule would class
        // it as an answer; it needs a branch of its own. The rule looks for "Command" anywhere in
        // the name, so that SetKQCommand counts as well as CommandQuit.
        if (name == "Ident") {
            EXPECT_EQ(EMessageDirection::Both, entry->direction);
        } else {
            EXPECT_EQ(fromGui ? EMessageDirection::GuiToCore : EMessageDirection::CoreToGui, entry->direction);
        }
        // Whatever the core takes it answers; what it only sends has no answer.
        EXPECT_EQ(entry->direction != EMessageDirection::CoreToGui, entry->answerCode != CMessageCodeTable::kNoAnswer);
    }
    // A number that is no code at all gives false, just like a refused one, so a caller cannot
    // tell the two apart by this function alone.
    EXPECT_FALSE(CMessageCodeTable::IsTakenByCore(77));
}

TEST(MessageCodeTableTest, AnswersFollowTheNamingOfTheirRequests)
{
    struct Row {
        int code;
        int answer;
    };
    // The pairs are spelled out because the answer cannot be built from the request's name in
    // every case: RequestBufferedSignalRanges is answered by ResponseBufferedSignalDataRanges, and
    // CommandSetRequestedSignals has a response of its own instead of SuccessResponse.
    const Row rows[] = {
        {zav::protobuf::mc_Ident, zav::protobuf::mc_Ident},
        {zav::protobuf::mc_CommandQuit, zav::protobuf::mc_SuccessResponse},
        {zav::protobuf::mc_RequestCustomData, zav::protobuf::mc_ResponseCustomData},
        {zav::protobuf::mc_RequestSignalData, zav::protobuf::mc_ResponseSignalData},
        {zav::protobuf::mc_RequestMeasurementInfo, zav::protobuf::mc_ResponseMeasurementInfo},
        {zav::protobuf::mc_RequestStatus, zav::protobuf::mc_ResponseStatus},
        {zav::protobuf::mc_CommandSetRequestedSignals, zav::protobuf::mc_ResponseSetRequestedSignals},
        {zav::protobuf::mc_RequestNewSignalData, zav::protobuf::mc_ResponseNewSignalData},
        {zav::protobuf::mc_RequestBufferedSignalRanges, zav::protobuf::mc_ResponseBufferedSignalDataRanges},
        {zav::protobuf::mc_RequestOfflineState, zav::protobuf::mc_ResponseOfflineState},
        {zav::protobuf::mc_RequestCalibrationStatus, zav::protobuf::mc_ResponseCalibrationStatus},
        {zav::protobuf::mc_CommandReplaceSignalData, zav::protobuf::mc_MessageProcessingFailed},
        {zav::protobuf::mc_SetKQCommand, zav::protobuf::mc_SuccessResponse},
        {zav::protobuf::mc_CommandSaveCfgZav, zav::protobuf::mc_SuccessResponse},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.answer, CMessageCodeTable::Find(row.code)->answerCode) << row.code;
    }
    // Every other command is answered with SuccessResponse.
    for (const S_MessageCodeInfo& entry : CMessageCodeTable::Entries()) {
        const std::string name = entry.descriptor()->name();
        // The two exceptions have their answers checked in the rows above. A new command with an
        // answer other than SuccessResponse must be excluded here too and given a row there.
        if (name.find("Command") != std::string::npos && entry.code != zav::protobuf::mc_CommandReplaceSignalData &&
            entry.code != zav::protobuf::mc_CommandSetRequestedSignals) {
            EXPECT_EQ(zav::protobuf::mc_SuccessResponse, entry.answerCode) << name;
        }
    }
}

TEST(MessageCodeTableTest, ParsesAPayloadIntoTheMessageOfItsCode)
{
    zav::protobuf::CustomCommand command;
    command.set_commandid("SetMeasurementNotes");
    command.add_parameters()->set_key("text");
    command.mutable_parameters(0)->set_value("rail joint at km 12.3");
    const std::string payload = command.SerializeAsString();

    const auto parsed =
        CMessageCodeTable::ParseMessage(zav::protobuf::mc_CustomCommand, payload.data(), payload.size());
    ASSERT_NE(nullptr, parsed);
    ASSERT_EQ("zav.protobuf.CustomCommand", parsed->GetTypeName());
    // Serializing again and comparing bytes covers the command and its nested parameter at once,
    // without reading the fields one by one.
    EXPECT_EQ(payload, parsed->SerializeAsString());

    // A message without fields parses from an empty payload given as a null pointer.
    EXPECT_NE(nullptr, CMessageCodeTable::ParseMessage(zav::protobuf::mc_RequestStatus, nullptr, 0));
    // Not a code; a payload without the required commandID; bytes that are no protocol buffer.
    EXPECT_EQ(nullptr, CMessageCodeTable::ParseMessage(77, payload.data(), payload.size()));
    // The same empty payload was accepted for RequestStatus just above; here it fails only because
    // a required field is missing.
    EXPECT_EQ(nullptr, CMessageCodeTable::ParseMessage(zav::protobuf::mc_CustomCommand, nullptr, 0));
    // The second byte announces 127 bytes of content for the field but only one follows, so
    // parsing breaks off at the end of the data.
    const char garbage[] = {'\x0A', '\x7F', 'x'};
    EXPECT_EQ(nullptr, CMessageCodeTable::ParseMessage(zav::protobuf::mc_CustomCommand, garbage, sizeof garbage));
}

}  // namespace
