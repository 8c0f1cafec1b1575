// How the messages travel: golden bytes of the encodings a GUI relies on, required fields, enum values
// the schema does not know and fields a message does not declare.
#include <memory>
#include <sstream>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodeTable.h"
#include "messages/OfflineApp.pb.h"

#include "HexBytes.h"
#include "MessageFiller.h"

namespace {

namespace pb = zav::protobuf;
using HexBytes::FromHex;
using HexBytes::ToHex;

const char* const k1_5 = "00 00 00 00 00 00 F8 3F";  // 1.5 as an IEEE 754 double, least significant byte first
const char* const k2_5 = "00 00 00 00 00 00 04 40";

// Looks the name up among the message types whose generated code is linked into the test and makes
// an empty instance from the prototype. The prototype stays with the factory, the new instance
// belongs to the caller. The name goes without its package, and one the pool does not know gives
// null.
std::unique_ptr<google::protobuf::Message> NewByName(const std::string& name)
{
    const google::protobuf::Descriptor* descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("zav.protobuf." + name);
    if (descriptor == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// Clears the field that a path such as "signalData[1].xyValues[0].y" names.
void ClearPath(google::protobuf::Message& message, const std::string& path)
{
    google::protobuf::Message* current = &message;
    std::istringstream segments(path);
    std::string segment;
    std::getline(segments, segment, '.');
    // segment lags one step behind next, so the loop descends through every part but the last. For
    // "signalData[1].xyValues[0].y" it enters signalData[1], then xyValues[0], and leaves "y" in
    // segment; a path without a point skips the loop and clears a field of the message itself.
    for (std::string next; std::getline(segments, next, '.'); segment = next) {
        const std::size_t bracket = segment.find('[');
        const std::string name = segment.substr(0, bracket);
        const google::protobuf::FieldDescriptor* field = current->GetDescriptor()->FindFieldByName(name);
        // A failed ASSERT leaves ClearPath but not the test that called it, which goes on with the
        // field still set.
        ASSERT_NE(nullptr, field) << name;
        const google::protobuf::Reflection* reflection = current->GetReflection();
        // stoi stops at the closing bracket, so "1]" gives 1. MutableRepeatedMessage needs the
        // element to exist, so an index must lie within what the filler added; MutableMessage
        // creates a submessage that is not there yet.
        current = bracket == std::string::npos
                      ? reflection->MutableMessage(current, field)
                      : reflection->MutableRepeatedMessage(current, field, std::stoi(segment.substr(bracket + 1)));
    }
    const google::protobuf::FieldDescriptor* field = current->GetDescriptor()->FindFieldByName(segment);
    ASSERT_NE(nullptr, field) << segment;
    current->GetReflection()->ClearField(current, field);
}

TEST(WireFormatTest, RepeatedDoublesTravelAsOneTaggedValueEach)
{
    pb::YValues plot;
    plot.add_yvalues(1.5);
    plot.add_yvalues(2.5);
    // A key is field number x 8 + wire type: 09 is field 1 with wire type 1, eight fixed bytes. It
    // stands before both values because the field is written unpacked.
    EXPECT_EQ("09 " + std::string(k1_5) + " 09 " + k2_5, ToHex(plot.SerializeAsString()));

    pb::SignalData data;
    data.mutable_signalkey()->set_domain("TVK");
    data.mutable_signalkey()->set_signalid("ln");
    data.mutable_signalkey()->set_israwdata(false);
    data.set_signaldatatype(pb::yValues);
    data.set_index(5);
    data.add_yvalues(1.5);
    data.add_yvalues(2.5);
    // 0A 0B opens the signal key, whose 11 bytes are 5 for the domain, 4 for the signal ID and 2
    // for the raw data flag. False and the data type 0 appear as 18 00 and 10 00, since a field
    // that was set is sent even when it holds zero.
    EXPECT_EQ("0A 0B 0A 03 54 56 4B 12 02 6C 6E 18 00 10 00 18 05 21 " + std::string(k1_5) + " 21 " + k2_5,
              ToHex(data.SerializeAsString()));
}

TEST(WireFormatTest, PackedDoublesAreAcceptedOnInput)
{
    pb::YValues plot;
    // 0A is field 1 with wire type 2 and 10 a length of 16 bytes: two doubles under one key.
    // Protobuf parsers take both forms of a repeated number, whichever one the schema writes. The
    // constants are joined without a space, so FromHex must read 3F00 as two bytes.
    ASSERT_TRUE(plot.ParseFromString(FromHex("0A 10 " + std::string(k1_5) + k2_5)));
    ASSERT_EQ(2, plot.yvalues_size());
    EXPECT_EQ(1.5, plot.yvalues(0));
    EXPECT_EQ(2.5, plot.yvalues(1));

    pb::SignalData data;
    ASSERT_TRUE(
        data.ParseFromString(FromHex("0A 07 0A 00 12 01 78 18 01 10 00 18 05 22 10 " + std::string(k1_5) + k2_5)));
    ASSERT_EQ(2, data.yvalues_size());
    EXPECT_EQ(2.5, data.yvalues(1));
    EXPECT_TRUE(data.signalkey().israwdata());
}

TEST(WireFormatTest, RepeatedStringsAreWrittenOneTagEach)
{
    pb::RequestCustomData request;
    for (const char* key : {"a", "b", "c"}) {
        request.add_keys(key);
    }
    // Strings carry their own length and cannot be packed, so the key comes back for the next one:
    // 0A 01 61 is field 1, one byte, "a".
    EXPECT_EQ("0A 01 61 0A 01 62 0A 01 63", ToHex(request.SerializeAsString()));
}

TEST(WireFormatTest, UserInfoSendsZigzagKilometrageAndOrientation)
{
    pb::UserInfo info;
    info.set_name("");
    info.set_note("");
    info.set_kilometrage(-1);
    info.set_orientation(1);
    info.set_startkm(1.5);
    // Zigzag maps n to 2n and a negative n to -2n - 1, so -1 goes out as 01 and 1 as 02; as a
    // plain varint -1 would take ten bytes. The empty name and note still appear, as 0A 00 and 12
    // 00, because they were set.
    EXPECT_EQ("0A 00 12 00 18 01 20 02 29 " + std::string(k1_5), ToHex(info.SerializeAsString()));
}

TEST(WireFormatTest, HighFieldNumbersTakeTwoKeyBytes)
{
    pb::ResponseCalibrationStatus status;
    pb::MessageFromCore* message = status.add_messages();
    message->set_timestamp(5000);
    message->set_severity(pb::MessageFromCore::error);
    message->mutable_localizablemessage()->set_formatsyntax(pb::LocalizableMessage::messageFormat);
    message->mutable_localizablemessage()->set_msgid("");
    // From field 16 on the key no longer fits in seven bits: field 20 with wire type 2 is 162,
    // sent as A2 01. The 11 bytes after the length begin with the timestamp, 5000 = 39 x 128 + 8,
    // sent low group first as 88 27.
    EXPECT_EQ("A2 01 0B 08 88 27 10 02 1A 04 08 01 12 00", ToHex(status.SerializeAsString()));

    pb::ResponseStatus response;
    response.set_islocalcontrolenabled(true);
    EXPECT_EQ("A8 01 01", ToHex(response.SerializeAsString()));
}

TEST(WireFormatTest, MessagesWithNothingToSayAreEmptyPayloads)
{
    int fieldless = 0;
    // Goes through the table of message codes rather than a list kept here, so a message added to
    // the table is checked too; a new one without fields changes the count expected below.
    for (const S_MessageCodeInfo& entry : CMessageCodeTable::Entries()) {
        const std::unique_ptr<google::protobuf::Message> message = CMessageCodeTable::NewMessage(entry.code);
        if (entry.descriptor()->field_count() == 0) {
            ++fieldless;
            EXPECT_TRUE(message->ParseFromString("")) << message->GetTypeName();
        }
        // Without required fields an empty message is complete and serialises to nothing.
        if (message->IsInitialized()) {
            EXPECT_EQ(0u, message->ByteSizeLong()) << message->GetTypeName();
        }
    }
    // CommandQuit, RequestMeasurementInfo, RequestStatus, CommandHWUp, CommandHWStandby, CommandRewrite,
    // CommandStopMeasurement, CommandGetReadyToQuit, RequestNewSignalData, RequestOfflineState,
    // CommandStopCalibration, RequestCalibrationStatus.
    EXPECT_EQ(12, fieldless);
    // Asserted by name because the loop passes over a message that is not initialised: a required
    // field added to one of these four would not show there.
    EXPECT_TRUE(pb::ResponseOfflineState().IsInitialized());
    EXPECT_TRUE(pb::ResponseCalibrationStatus().IsInitialized());
    EXPECT_TRUE(pb::ResponseSignalData().IsInitialized());
    EXPECT_TRUE(pb::ResponseCustomData().IsInitialized());
}

struct S_MissingFieldRow {
    const char* legend;
    const char* message;
    const char* clearedPath;
    // True where the cleared field is optional or repeated, false where it is required, at
    // whatever depth it lies.
    bool parses;
};

class MissingFieldTest : public testing::TestWithParam<S_MissingFieldRow> {};

TEST_P(MissingFieldTest, RequiredFieldsDecideWhetherAPayloadParses)
{
    const S_MissingFieldRow& row = GetParam();
    std::unique_ptr<google::protobuf::Message> message = NewByName(row.message);
    ASSERT_NE(nullptr, message);
    // The filler has to set optional fields too, and at least two elements where a row names index
    // 1. The check that follows shows that nothing was missing before the field is cleared.
    MessageFiller::Fill(*message, 1);
    ASSERT_TRUE(message->IsInitialized());
    ClearPath(*message, row.clearedPath);
    // The partial form writes the message although a required field is missing; SerializeAsString
    // insists on a complete one.
    const std::string payload = message->SerializePartialAsString();

    std::unique_ptr<google::protobuf::Message> parsed = NewByName(row.message);
    // The bytes themselves are well formed, so a refusal comes from the missing field. The check
    // goes down into submessages: one SignalData without index makes the whole answer fail.
    EXPECT_EQ(row.parses, parsed->ParseFromString(payload)) << row.legend;
}

// clang-format off
const S_MissingFieldRow kMissingFieldRows[] = {
    {"Ident without applicationVersion", "Ident", "applicationVersion", false},
    {"ApplicationVersion without scmVersion", "Ident", "applicationVersion.scmVersion", false},
    {"LocalizableMessage without msgID", "LocalizableMessage", "msgID", false},
    {"LocalizableMessage with formatSyntax and msgID only", "LocalizableMessage", "parameters", true},
    {"failureReason without msgID", "SuccessResponse", "failureReason.msgID", false},
    {"SuccessResponse without failureReason", "SuccessResponse", "failureReason", true},
    {"notification without technical details", "MessageFromCore", "maybeTechnicalDetails", true},
    {"notification without severity", "ResponseStatus", "messages[1].severity", false},
    {"XYPair without y", "XYPair", "y", false},
    {"XYZTriplet without z", "XYZTriplet", "z", false},
    {"LineSegment without y2", "LineSegment", "y2", false},
    {"BinaryData without description", "BinaryData", "description", true},
    {"BinaryData without contents", "BinaryData", "contents", false},
    {"SignalData without index", "SignalData", "index", false},
    {"SignalData without values", "SignalData", "yValues", true},
    {"answer holding a SignalData without index", "ResponseSignalData", "signalData[0].index", false},
    {"online data holding a SignalData without index", "ResponseNewSignalData", "signalData[1].index", false},
    {"answer holding an XYPair without y", "ResponseSignalData", "signalData[1].xyPlots[0].xyValues[1].y", false},
    {"ResponseStatus without isLocalControlEnabled", "ResponseStatus", "isLocalControlEnabled", false},
    {"UserInfo without startKm", "CommandStartMeasurement", "userInfo.startKm", false},
    {"UserInfo without customData", "CommandStartMeasurement", "userInfo.customData", true},
    {"CommandStartMeasurement without trackEvents", "CommandStartMeasurement", "trackEvents", true},
    {"CommandStartMeasurement without measurementMode", "CommandStartMeasurement", "measurementMode", false},
    {"CommandReEvaluate with a UserInfo without name", "CommandReEvaluate", "userInfo.name", false},
    {"CommandSetUserInfo with a UserInfo without kilometrage", "CommandSetUserInfo", "userInfo.kilometrage", false},
    {"CommandOpenMeasurement without measurementPath", "CommandOpenMeasurement", "measurementPath", false},
    {"SetKQCommand without k", "SetKQCommand", "k", true},
    {"SetKQCommand without q", "SetKQCommand", "q", true},
    {"ComputeKCommand without value", "ComputeKCommand", "value", false},
    {"ComputeQCommand without value", "ComputeQCommand", "value", false},
    {"CommandSaveCfgZav without cfgZavFilename", "CommandSaveCfgZav", "cfgZavFilename", true},
    {"Description without identification", "ResponseMeasurementInfo", "description.identification", false},
    {"SignalSpec without maximumSamples", "CommandSetRequestedSignals", "signals[0].maximumSamples", false},
    {"BRXChannelValue without q", "ResponseCalibrationStatus", "coreStateRunning.channels[0].q", false},
    {"calibration status without notifications", "ResponseCalibrationStatus", "messages", true},
    {"ResponseOfflineState without busyMessage", "ResponseOfflineState", "busyMessage", true},
    {"CommandReplaceSignalData without editCommandID", "CommandReplaceSignalData", "editCommandID", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rows, MissingFieldTest, testing::ValuesIn(kMissingFieldRows));

// The enum field is cleared and then appended as raw bytes, since a proto2 setter does not accept
// a number outside the enum.
struct S_UnknownEnumRow {
    const char* legend;
    const char* message;
    const char* clearedPath;
    const char* appendedHex;  // the enum field with a number the enum lacks
};

class UnknownEnumValueTest : public testing::TestWithParam<S_UnknownEnumRow> {};

TEST_P(UnknownEnumValueTest, NumberLandsAmongUndeclaredFieldsAndTheRequiredFieldIsMissing)
{
    const S_UnknownEnumRow& row = GetParam();
    std::unique_ptr<google::protobuf::Message> message = NewByName(row.message);
    MessageFiller::Fill(*message, 2);
    ClearPath(*message, row.clearedPath);
    const std::string payload = message->SerializePartialAsString() + FromHex(row.appendedHex);

    std::unique_ptr<google::protobuf::Message> parsed = NewByName(row.message);
    // A proto2 parser does not store a number the enum lacks: the field goes to the unknown ones
    // and the required field counts as missing. ParsePartialFromString leaves that check out, so
    // its success on the same bytes shows they are well formed.
    EXPECT_FALSE(parsed->ParseFromString(payload)) << row.legend;
    ASSERT_TRUE(parsed->ParsePartialFromString(payload)) << row.legend;
    EXPECT_FALSE(parsed->IsInitialized()) << row.legend;
    const std::string again = parsed->SerializePartialAsString();
    EXPECT_NE(std::string::npos, again.find(FromHex(row.appendedHex))) << row.legend;
}

// 10 is the key of field 2 and 08 that of field 1, both varints, so "10 0A" is field 2 holding 10.
// If an enum gains the number used here, its row needs another one to stay a test of an unknown
// value.
const S_UnknownEnumRow kUnknownEnumRows[] = {
    {"severity 7", "MessageFromCore", "severity", "10 07"},
    {"signal data type 10", "SignalData", "signalDataType", "10 0A"},
    {"measurement mode 3", "CommandStartMeasurement", "measurementMode", "10 03"},
    {"format syntax 2", "LocalizableMessage", "formatSyntax", "08 02"},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnknownEnumValueTest, testing::ValuesIn(kUnknownEnumRows));

TEST(WireFormatTest, UndeclaredFieldsAreKeptAndWrittenOutAgain)
{
    pb::KeyValue pair;
    pair.set_key("GPSQuality");
    pair.set_value("4");
    const std::string undeclared = FromHex("4A 02 68 69 50 2A");  // field 9 "hi", field 10 varint 42
    // The argument is built before ParseFromString clears pair, so pair can be source and target
    // in one expression.
    ASSERT_TRUE(pair.ParseFromString(pair.SerializeAsString() + undeclared));
    EXPECT_EQ("GPSQuality", pair.key());
    EXPECT_EQ(pair.SerializeAsString().substr(pair.SerializeAsString().size() - undeclared.size()), undeclared);

    pb::RequestStatus status;  // no fields at all
    ASSERT_TRUE(status.ParseFromString(undeclared));
    EXPECT_EQ(undeclared, status.SerializeAsString());
}

}  // namespace
