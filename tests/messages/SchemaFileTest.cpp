// The five schema files against the declarations they must hold. The size of each serialized file
// descriptor pins every name and number; the tables below also pin each field's label and type and the
// order of the declarations, which the size alone does not see (a required and an optional field, or an
// int64 and a sint32, take the same room in a descriptor).
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// What one schema file must look like as a whole. The tests go through these rows and use the name
// to find the messages of the file in kMessages, so both tables have to spell it alike.
struct S_ExpectedFile {
    // A function and not a descriptor pointer, so building the table at program start asks
    // protobuf for nothing; the descriptor is fetched when a test calls it. A lambda without
    // captures converts to this type.
    const FileDescriptor* (*file)();
    const char* name;
    std::size_t descriptorBytes;  // as the GUI's own compiler embeds it
    // File names in the order of the import statements, joined by one space; a file without
    // imports gives an empty text.
    const char* imports;
    // Enums declared outside of messages, in declaration order and joined by one space. Severity
    // and FormatSyntax are nested in messages and therefore do not belong here.
    const char* topLevelEnums;
    const char* javaOuterClassname;
};

// Each row reaches its file through one type declared in it: the first four through a message,
// MessageCodes.proto through its enum, as no message is expected there. Which message is picked
// makes no difference, because every type of a file leads to the same FileDescriptor. A deliberate
// change of a schema needs a new size here as well as new rows or texts in the tables below.
const std::vector<S_ExpectedFile> kFiles = {
    {[] { return zav::protobuf::Ident::descriptor()->file(); }, "CommonApp.proto", 3649, "", "SignalDataType", ""},
    {[] { return zav::protobuf::ResponseStatus::descriptor()->file(); }, "MeasurementApp.proto", 3136,
     "CommonApp.proto", "MeasurementAppProtobufVersion MeasurementMode MeasurementState", ""},
    {[] { return zav::protobuf::SetKQCommand::descriptor()->file(); }, "CalibrationApp.proto", 1743, "CommonApp.proto",
     "CalibrationAppProtobufVersion", ""},
    {[] { return zav::protobuf::RequestOfflineState::descriptor()->file(); }, "OfflineApp.proto", 548,
     "CommonApp.proto", "OfflineAppProtobufVersion", ""},
    {[] { return zav::protobuf::MessageCodes_descriptor()->file(); }, "MessageCodes.proto", 1310, "", "MessageCodes",
     "MessageCodesEnum"},
};

// One message with the text its fields must produce. The rows of a file have to stand in the order
// in which CollectMessages visits the messages, because the test compares whole lists and not
// sets.
struct S_ExpectedMessage {
    // Must equal a name in kFiles exactly, since rows are picked by this text and a row that
    // matches no file is never compared.
    const char* file;
    const char* name;    // nested messages as Outer.Inner
    // Must match what FieldSignature and Join produce, down to the spaces. Numbers are written as
    // declared and may have gaps: ResponseNewSignalData goes from 2 to 4, and ResponseStatus from
    // 12 to 20. A message without fields has an empty text.
    const char* fields;  // "label type name number" of each field, in declaration order, joined by "; "
};

// Every message of the five files in declaration order, nested messages right after their outer one.
const std::vector<S_ExpectedMessage> kMessages = {
    {"CommonApp.proto", "MessageProcessingFailed", "required LocalizableMessage message 1"},
    {"CommonApp.proto", "SuccessResponse",
     "required bool wasActionSuccessful 1; optional LocalizableMessage failureReason 2"},
    {"CommonApp.proto", "ApplicationVersion",
     "required string applicationName 1; required string version 2; required int64 buildDate 3; "
     "required string scmVersion 4"},
    {"CommonApp.proto", "HardwareVersion", "required string version 1; required string id 2"},
    {"CommonApp.proto", "Ident", "required int32 protobufVersion 1; required ApplicationVersion applicationVersion 2"},
    {"CommonApp.proto", "KeyValue", "required string key 1; required string value 2"},
    {"CommonApp.proto", "RequestCustomData", "repeated string keys 1"},
    {"CommonApp.proto", "ResponseCustomData", "repeated KeyValue data 1"},
    {"CommonApp.proto", "CustomCommand", "required string commandID 1; repeated KeyValue parameters 2"},
    {"CommonApp.proto", "CommandQuit", ""},
    {"CommonApp.proto", "MessageFromCore",
     "required int64 timestamp 1; required Severity severity 2; required LocalizableMessage localizableMessage 3; "
     "optional LocalizableMessage maybeTechnicalDetails 4"},
    {"CommonApp.proto", "LocalizableMessage",
     "required FormatSyntax formatSyntax 1; required string msgID 2; optional string msgID2 3; "
     "optional uint64 n 4; repeated MessageParameter parameters 5"},
    {"CommonApp.proto", "LocalizableMessage.MessageParameter",
     "optional string stringParameter 1; optional int64 intParameter 2; optional double doubleParameter 3; "
     "optional int64 timestampParameter 4"},
    {"CommonApp.proto", "DomainDistanceStep", "required string domain 1; required double step 2"},
    {"CommonApp.proto", "SignalKey", "required string domain 1; required string signalID 2; required bool isRawData 3"},
    {"CommonApp.proto", "YValues", "repeated double yValues 1"},
    {"CommonApp.proto", "XYPair", "required double x 1; required double y 2"},
    {"CommonApp.proto", "XYValues", "repeated XYPair xyValues 1"},
    {"CommonApp.proto", "XYZTriplet", "required double x 1; required double y 2; required double z 3"},
    {"CommonApp.proto", "XYZValues", "repeated XYZTriplet xyzValues 1"},
    {"CommonApp.proto", "LineSegment",
     "required double x1 1; required double y1 2; required double x2 3; required double y2 4"},
    {"CommonApp.proto", "LineSegments", "repeated LineSegment lineSegments 1"},
    {"CommonApp.proto", "BinaryData", "optional string description 1; required bytes contents 2"},
    {"CommonApp.proto", "SignalData",
     "required SignalKey signalKey 1; required SignalDataType signalDataType 2; required uint64 index 3; "
     "repeated double yValues 4; repeated YValues yPlots 5; repeated XYPair xyValues 6; "
     "repeated XYValues xyPlots 7; repeated XYZTriplet xyzValues 8; repeated XYZValues xyzPlots 9; "
     "repeated LineSegment lineSegments 10; repeated LineSegments lineSegmentPlots 11; "
     "repeated string stringData 12; repeated BinaryData binaryData 13"},
    {"CommonApp.proto", "SignalDataRange",
     "required SignalKey signalKey 1; required uint64 startIndex 2; required uint64 stopIndex 3"},
    {"CommonApp.proto", "RequestSignalData", "repeated SignalDataRange signalDataRanges 1"},
    {"CommonApp.proto", "ResponseSignalData",
     "optional LocalizableMessage failureReason 1; repeated SignalData signalData 2"},
    {"CommonApp.proto", "RequestMeasurementInfo", ""},
    {"CommonApp.proto", "ResponseMeasurementInfo",
     "required string fileName 1; repeated DomainDistanceStep domainDistanceSteps 2; "
     "repeated SignalInfo signalInfo 3; required Description description 4; required UserInfo userInfo 5"},
    {"CommonApp.proto", "SignalInfo",
     "required SignalKey signalKey 1; required SignalDataType signalDataType 2; required uint64 numberOfSamples 3"},
    {"CommonApp.proto", "Description",
     "required string identification 1; repeated ApplicationVersion measSWVersion 2; "
     "repeated ApplicationVersion procSWVersion 3; repeated HardwareVersion hwVersion 4"},
    {"CommonApp.proto", "UserInfo",
     "required string name 1; required string note 2; required sint32 kilometrage 3; "
     "required sint32 orientation 4; required double startKm 5; repeated KeyValue customData 6"},
    {"MeasurementApp.proto", "CoreStateBooting", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CoreStateHWStandby", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CommandHWUp", ""},
    {"MeasurementApp.proto", "CoreStateHWStarting", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CoreStateHWUp", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CommandHWStandby", ""},
    {"MeasurementApp.proto", "CoreStateHWStopping", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CommandStartMeasurement",
     "required UserInfo userInfo 1; required MeasurementMode measurementMode 2; repeated string trackEvents 3"},
    {"MeasurementApp.proto", "CoreStateMeasurementStarting", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CoreStateMeasuring",
     "required int64 timestamp 1; required MeasurementMode measurementMode 2; "
     "required MeasurementState measurementState 3"},
    {"MeasurementApp.proto", "CommandPauseMeasurement", "required bool pause 1"},
    {"MeasurementApp.proto", "CommandRewrite", ""},
    {"MeasurementApp.proto", "CommandStopMeasurement", ""},
    {"MeasurementApp.proto", "CoreStateMeasurementStopping", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CommandReEvaluate",
     "required string reEvaluateFilename 1; required UserInfo userInfo 2; repeated string trackEvents 3"},
    {"MeasurementApp.proto", "CoreStateReEvaluating",
     "required int64 timestamp 1; required string reEvaluateFilename 2; "
     "required LocalizableMessage progressMessage 3"},
    {"MeasurementApp.proto", "CommandGetReadyToQuit", ""},
    {"MeasurementApp.proto", "CoreStateGettingReadyToQuit", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CoreStateReadyToQuit", "required int64 timestamp 1"},
    {"MeasurementApp.proto", "CoreStateRequestUserResponse",
     "required int64 timestamp 1; required LocalizableMessage message 2"},
    {"MeasurementApp.proto", "CommandRespond", "required string response 1"},
    {"MeasurementApp.proto", "RequestStatus", ""},
    {"MeasurementApp.proto", "ResponseStatus",
     "optional CoreStateBooting coreStateBooting 1; optional CoreStateHWStandby coreStateHWStandby 2; "
     "optional CoreStateHWStarting coreStateHWStarting 3; optional CoreStateHWUp coreStateHWUp 4; "
     "optional CoreStateHWStopping coreStateHWStopping 5; "
     "optional CoreStateMeasurementStarting coreStateMeasurementStarting 6; "
     "optional CoreStateMeasuring coreStateMeasuring 7; optional CoreStateReEvaluating coreStateReEvaluating 8; "
     "optional CoreStateMeasurementStopping coreStateMeasurementStopping 9; "
     "optional CoreStateGettingReadyToQuit coreStateGettingReadyToQuit 10; "
     "optional CoreStateReadyToQuit coreStateReadyToQuit 11; "
     "optional CoreStateRequestUserResponse coreStateRequestUserResponse 12; repeated MessageFromCore messages 20; "
     "required bool isLocalControlEnabled 21"},
    {"MeasurementApp.proto", "SignalSpec", "required SignalKey signalKey 1; required int32 maximumSamples 2"},
    {"MeasurementApp.proto", "CommandSetRequestedSignals", "repeated SignalSpec signals 1"},
    {"MeasurementApp.proto", "ResponseSetRequestedSignals",
     "optional string errorMessage 1; repeated SignalSpec nonExistentSignals 2"},
    {"MeasurementApp.proto", "RequestNewSignalData", ""},
    {"MeasurementApp.proto", "ResponseNewSignalData",
     "required bool isMeasurementRunning 1; repeated SignalData signalData 2; required bool isBacktracking 4"},
    {"MeasurementApp.proto", "RequestBufferedSignalRanges", "repeated SignalKey signalKeys 1"},
    {"MeasurementApp.proto", "ResponseBufferedSignalDataRanges",
     "required bool isMeasurementRunning 1; repeated SignalDataRange signalDataRanges 2"},
    {"MeasurementApp.proto", "CommandInsertTrackEvents", "repeated string trackEventsXML 1"},
    {"CalibrationApp.proto", "BRXChannelDescription",
     "required string symbol 1; required string shortcut 2; required string name 3; required string device 4; "
     "required string source 5; required int32 channelNumber 6; required bool zero 7"},
    {"CalibrationApp.proto", "CalibrationListDescription",
     "required string name 1; required string date 2; required string note 3; "
     "repeated BRXChannelDescription brxChannelDescriptions 4"},
    {"CalibrationApp.proto", "SegmentDescription",
     "required string name 1; repeated CalibrationListDescription calibrationLists 2"},
    {"CalibrationApp.proto", "BRXChannelValue",
     "required string symbol 1; required int32 channelValue 2; required double calibratedValue 3; "
     "required double k 4; required double q 5"},
    {"CalibrationApp.proto", "CalibrationCoreStateIdle",
     "required int64 timestamp 1; repeated SegmentDescription segmentDescriptions 2"},
    {"CalibrationApp.proto", "CommandStartCalibration", "required string segment 1; required string calibration 2"},
    {"CalibrationApp.proto", "CalibrationCoreStateStarting", "required int64 timestamp 1"},
    {"CalibrationApp.proto", "CalibrationCoreStateRunning",
     "required int64 timestamp 1; required string segmentName 2; "
     "required CalibrationListDescription calibrationListDescription 3; repeated BRXChannelValue channels 4"},
    {"CalibrationApp.proto", "CommandStopCalibration", ""},
    {"CalibrationApp.proto", "CalibrationCoreStateStopping", "required int64 timestamp 1"},
    {"CalibrationApp.proto", "RequestCalibrationStatus", ""},
    {"CalibrationApp.proto", "ResponseCalibrationStatus",
     "optional CalibrationCoreStateIdle coreStateIdle 1; "
     "optional CalibrationCoreStateStarting coreStateStarting 2; "
     "optional CalibrationCoreStateRunning coreStateRunning 3; "
     "optional CalibrationCoreStateStopping coreStateStopping 4; repeated MessageFromCore messages 20"},
    {"CalibrationApp.proto", "SetKQCommand", "required string symbol 1; optional double k 2; optional double q 3"},
    {"CalibrationApp.proto", "ComputeKCommand", "required string symbol 1; required double value 2"},
    {"CalibrationApp.proto", "ComputeQCommand", "required string symbol 1; required double value 2"},
    {"CalibrationApp.proto", "CommandSaveCfgZav", "optional string cfgZavFilename 1"},
    {"OfflineApp.proto", "RequestOfflineState", ""},
    {"OfflineApp.proto", "ResponseOfflineState",
     "optional LocalizableMessage busyMessage 1; optional string openedMeasurement 2; "
     "repeated MessageFromCore messages 3"},
    {"OfflineApp.proto", "CommandOpenMeasurement", "required string measurementPath 1"},
    {"OfflineApp.proto", "CommandSetUserInfo", "required UserInfo userInfo 1"},
    {"OfflineApp.proto", "CommandReplaceSignalData",
     "required string editCommandID 1; repeated SignalData replacementData 2"},
};

// One enum with the text its values must produce. Rows are independent of each other and of
// kFiles, so their order has no effect on the test.
struct S_ExpectedEnum {
    // Address of the generated accessor, called when the test runs. For an enum nested in a
    // message the generated name joins outer and inner name with an underscore, as in
    // MessageFromCore_Severity_descriptor.
    const EnumDescriptor* (*descriptor)();
    const char* values;  // "name number" joined by "; "
};

// Holds nested enums next to top-level ones. The numbers are part of the text because they are
// what travels on the wire: MeasurementMode and MeasurementState start at 1, the other enums
// listed here at 0.
const std::vector<S_ExpectedEnum> kEnums = {
    {&zav::protobuf::MessageFromCore_Severity_descriptor, "info 0; warning 1; error 2; transient 3"},
    {&zav::protobuf::LocalizableMessage_FormatSyntax_descriptor, "printf 0; messageFormat 1"},
    {&zav::protobuf::SignalDataType_descriptor,
     "yValues 0; yPlots 1; xyValues 2; xyPlots 3; xyzValues 4; xyzPlots 5; lineSegments 6; lineSegmentPlots 7; "
     "stringData 8; binaryData 9"},
    {&zav::protobuf::MeasurementAppProtobufVersion_descriptor, "measurementApp_dummy 0; measurementAppVersion 13"},
    {&zav::protobuf::MeasurementMode_descriptor, "continuous 1; autoCalibration 2"},
    {&zav::protobuf::MeasurementState_descriptor, "readyForStart 1; measurementPaused 2; measurementRunning 3"},
    {&zav::protobuf::CalibrationAppProtobufVersion_descriptor, "calibrationApp_dummy 0; calibrationAppVersion 1"},
    {&zav::protobuf::OfflineAppProtobufVersion_descriptor, "offlineApp_dummy 0; offlineAppVersion 4"},
};

// Puts the separator between items and none at the ends: "a" and "b" with "; " give "a; b", and an
// empty list gives an empty text. Items should not be empty, because an empty result is taken as
// the sign that no item has been added yet; the callers pass names and signatures, which always
// have text.
std::string Join(const std::vector<std::string>& items, const char* separator)
{
    std::string joined;
    for (const std::string& item : items) {
        // The parentheses matter: without them the choice would be between "" and separator +
        // item, the first item would be dropped, and the result would stay empty for good.
        joined += (joined.empty() ? "" : separator) + item;
    }
    return joined;
}

// Turns a field into the form used in kMessages. Field 3 of UserInfo, for example, gives "required
// sint32 kilometrage 3", and its field 6 gives "repeated KeyValue customData 6".
std::string FieldSignature(const FieldDescriptor* field)
{
    // Indexed by the label number of protobuf, where optional is 1, required 2 and repeated 3. No
    // label has the number 0, so the first entry is a filler that keeps the others in place.
    static const char* const kLabels[] = {"", "optional", "required", "repeated"};
    // This is the type as declared in the schema, so int64 and sint64 stay distinct although both
    // are the same type in C++. For message and enum fields it is just the word "message" or
    // "enum", which the branches below replace by the name of the type.
    std::string type = field->type_name();
    if (field->message_type() != nullptr) {
        // The short name, without package or outer message: the parameters of LocalizableMessage
        // appear as MessageParameter and not as LocalizableMessage.MessageParameter.
        type = field->message_type()->name();
    } else if (field->enum_type() != nullptr) {
        type = field->enum_type()->name();
    }
    return std::string(kLabels[field->label()]) + " " + type + " " + field->name() + " " +
           std::to_string(field->number());
}

// Appends a message and then, by recursion, the messages nested in it, so an outer message comes
// right before its inner ones. LocalizableMessage thus yields "LocalizableMessage" followed by
// "LocalizableMessage.MessageParameter". The two output vectors run in parallel: entry i of one
// belongs to entry i of the other, and the caller relies on that when it reports a difference.
void CollectMessages(const Descriptor* message, const std::string& prefix, std::vector<std::string>& names,
                     std::vector<std::string>& signatures)
{
    names.push_back(prefix + message->name());
    std::vector<std::string> fields;
    for (int i = 0; i < message->field_count(); ++i) {
        fields.push_back(FieldSignature(message->field(i)));
    }
    // Added even for a message without fields, where the text is empty; skipping it would shift
    // the signatures of the messages that follow against their names.
    signatures.push_back(Join(fields, "; "));
    // Both entries of the outer message are in place before this loop, which keeps the order of
    // outer before inner and the two vectors in step. The prefix grows by one name and a dot at
    // each level.
    for (int i = 0; i < message->nested_type_count(); ++i) {
        CollectMessages(message->nested_type(i), prefix + message->name() + ".", names, signatures);
    }
}

// Writes each linked descriptor back into its protobuf form and compares the serialised size in
// bytes. If a field name in CommonApp.proto grew by a letter, the result would be above 3649 and
// the check would fail.
TEST(SchemaFileTest, SerializedDescriptorHasTheSizeOfTheGuisOwnCompilation)
{
    for (const S_ExpectedFile& expected : kFiles) {
        google::protobuf::FileDescriptorProto proto;
        // CopyTo leaves out source information, so comments and layout of the schema file have no
        // influence on the size.
        expected.file()->CopyTo(&proto);
        EXPECT_EQ(expected.descriptorBytes, proto.ByteSizeLong()) << expected.name;
    }
}

// Compares what belongs to a file as a whole, apart from its messages. The checks are EXPECT, so
// one run reports the differences of all files, each marked with the file name by the trace.
TEST(SchemaFileTest, PackageImportsAndOptionsAreTheSameInEveryFile)
{
    for (const S_ExpectedFile& expected : kFiles) {
        const FileDescriptor* file = expected.file();
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.name, file->name());
        EXPECT_EQ("zav.protobuf", file->package());
        // The syntax matters to the other tests: required fields and enums that start at a number
        // other than 0 exist in proto2 but not in proto3.
        EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
        std::vector<std::string> imports;
        // Dependencies come in the order of the import statements, so a changed order fails as
        // well as a missing import.
        for (int i = 0; i < file->dependency_count(); ++i) {
            imports.push_back(file->dependency(i)->name());
        }
        EXPECT_EQ(expected.imports, Join(imports, " "));
        std::vector<std::string> enums;
        // Counts enums at file level; those nested in a message belong to the descriptor of that
        // message and are checked through kEnums.
        for (int i = 0; i < file->enum_type_count(); ++i) {
            enums.push_back(file->enum_type(i)->name());
        }
        EXPECT_EQ(expected.topLevelEnums, Join(enums, " "));
        EXPECT_EQ(0, file->service_count());
        EXPECT_EQ(0, file->extension_count());

        // java_package everywhere, java_outer_classname in MessageCodes.proto only, nothing else.
        google::protobuf::FileOptions options = file->options();
        EXPECT_EQ("com.kelvamor.zav.protobuf", options.java_package());
        EXPECT_EQ(expected.javaOuterClassname, options.java_outer_classname());
        // Works on the copy, as the options of the descriptor itself are constant. With the two
        // known options removed, what is left must serialise to 0 bytes, so an additional option
        // of whatever kind shows up without being named here.
        options.clear_java_package();
        options.clear_java_outer_classname();
        EXPECT_EQ(0u, options.ByteSizeLong());
    }
}

// Collects names and signatures from the linked descriptors, picks the rows of the same file from
// kMessages and compares the two. For MessageCodes.proto both sides are expected to be empty, so a
// message added there would fail too.
TEST(SchemaFileTest, MessagesStandInDeclarationOrderWithTheirFields)
{
    for (const S_ExpectedFile& expected : kFiles) {
        SCOPED_TRACE(expected.name);
        std::vector<std::string> names;
        std::vector<std::string> signatures;
        const FileDescriptor* file = expected.file();
        for (int i = 0; i < file->message_type_count(); ++i) {
            CollectMessages(file->message_type(i), "", names, signatures);
        }
        std::vector<std::string> expectedNames;
        std::vector<std::string> expectedSignatures;
        for (const S_ExpectedMessage& message : kMessages) {
            // The std::string makes this a comparison of text; two const char pointers would be
            // compared by address.
            if (expected.name == std::string(message.file)) {
                expectedNames.push_back(message.name);
                expectedSignatures.push_back(message.fields);
            }
        }
        // ASSERT and not EXPECT, because the loop below uses one index for both signature lists.
        // Equal name lists have equal lengths, which keeps the index in range; on a mismatch the
        // test ends here and the remaining files are not compared.
        ASSERT_EQ(expectedNames, names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Compared one by one and labelled with the message name, so a failure points to the
            // message and not to the whole file.
            EXPECT_EQ(expectedSignatures[i], signatures[i]) << names[i];
        }
    }
}

// Visits each message of each file, nested ones included, and checks its fields one at a time. An
// explicit stack replaces recursion here; the order of the visits does not matter, because every
// check stands alone.
TEST(SchemaFileTest, NoFieldCarriesADefaultOrAnOption)
{
    for (const S_ExpectedFile& expected : kFiles) {
        const FileDescriptor* file = expected.file();
        for (int m = 0; m < file->message_type_count(); ++m) {
            std::vector<const Descriptor*> pending = {file->message_type(m)};
            while (!pending.empty()) {
                const Descriptor* message = pending.back();
                // The message must leave the stack before its nested messages are pushed; popping
                // afterwards would remove one of those instead.
                pending.pop_back();
                EXPECT_EQ(0, message->extension_range_count()) << message->full_name();
                for (int i = 0; i < message->field_count(); ++i) {
                    const FieldDescriptor* field = message->field(i);
                    // True only for a default written in the schema. The implicit defaults, such
                    // as 0 or the first enum value, do not count.
                    EXPECT_FALSE(field->has_default_value()) << field->full_name();
                    // Unpacked is the proto2 default for repeated numbers: each element carries
                    // its own tag, so one value of yValues in SignalData takes 9 bytes, 1 for the
                    // tag and 8 for the double. Packing would change the bytes on the wire.
                    EXPECT_FALSE(field->is_packed()) << field->full_name();
                    // Zero bytes means that no option is written at the field, not even one that
                    // repeats a default.
                    EXPECT_EQ(0u, field->options().ByteSizeLong()) << field->full_name();
                }
                for (int i = 0; i < message->nested_type_count(); ++i) {
                    pending.push_back(message->nested_type(i));
                }
            }
        }
    }
}

// Builds the "name number" text of each enum and compares it as a whole, so a changed name, number
// or order, or an added value, fails.
TEST(SchemaFileTest, EnumsHoldTheirValuesInOrder)
{
    for (const S_ExpectedEnum& expected : kEnums) {
        const EnumDescriptor* type = expected.descriptor();
        std::vector<std::string> values;
        for (int i = 0; i < type->value_count(); ++i) {
            // The index i is the position in the declaration and not the number of the value: for
            // MeasurementMode, i = 0 gives "continuous 1".
            values.push_back(type->value(i)->name() + " " + std::to_string(type->value(i)->number()));
        }
        EXPECT_EQ(expected.values, Join(values, "; ")) << type->full_name();
    }
}

// Reads enum fields that were never set. In proto2 such a field returns the first declared value,
// whatever its number: measurementMode gives continuous, which is 1 and not 0. Moving another
// value to the front of an enum would therefore change what a reader sees for an absent field.
TEST(SchemaFileTest, EnumFieldsDefaultToTheFirstValueOfTheirEnum)
{
    // Its required fields are left unset on purpose of the check; getters work on such a message,
    // while a parse of its bytes would fail.
    const zav::protobuf::CoreStateMeasuring measuring;
    EXPECT_EQ(zav::protobuf::continuous, measuring.measurementmode());
    EXPECT_EQ(zav::protobuf::readyForStart, measuring.measurementstate());
    EXPECT_EQ(zav::protobuf::yValues, zav::protobuf::SignalData().signaldatatype());
    EXPECT_EQ(zav::protobuf::LocalizableMessage::printf, zav::protobuf::LocalizableMessage().formatsyntax());
}

}  // namespace
