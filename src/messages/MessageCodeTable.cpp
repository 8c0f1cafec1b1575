/*
 * Maps message codes to protobuf types and to the core's answers through one constant array, and
 * creates or parses messages from it. Lookups go through Find: IsTakenByCore and MessageDescriptor
 * read the entry it returns, NewMessage turns the descriptor into an object, and ParseMessage
 * fills that object. IsValid asks the generated enum instead, so the array and the enum must hold
 * the same codes.
 */
#include "messages/MessageCodeTable.h"

#include <algorithm>
#include <climits>

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/OfflineApp.pb.h"

namespace {

namespace pb = zav::protobuf;
using D = EMessageDirection;
constexpr int kNone = CMessageCodeTable::kNoAnswer;

// The code is always "mc_" and the name of the message it carries; the macros keep the two together.
// clang-format off
#define TVK_TAKEN(message, answer) {pb::mc_##message, &pb::message::descriptor, D::GuiToCore, true, pb::mc_##answer}
// The rows built with these macros must stand in ascending order of code, because Find halves the
// range. Their number must match kCodeCount: with too few rows the array would end in zero-valued
// entries whose descriptor function is null.
#define TVK_SENT(message) {pb::mc_##message, &pb::message::descriptor, D::CoreToGui, false, kNone}
// clang-format on

const std::array<S_MessageCodeInfo, CMessageCodeTable::kCodeCount> kEntries = {{
    TVK_TAKEN(CommandQuit, SuccessResponse),
    {pb::mc_Ident, &pb::Ident::descriptor, D::Both, true, pb::mc_Ident},
    TVK_SENT(MessageProcessingFailed),
    TVK_SENT(SuccessResponse),
    TVK_TAKEN(RequestCustomData, ResponseCustomData),
    TVK_SENT(ResponseCustomData),
    TVK_TAKEN(CustomCommand, SuccessResponse),
    TVK_TAKEN(RequestSignalData, ResponseSignalData),
    TVK_SENT(ResponseSignalData),
    TVK_TAKEN(RequestMeasurementInfo, ResponseMeasurementInfo),
    TVK_SENT(ResponseMeasurementInfo),
    TVK_TAKEN(RequestStatus, ResponseStatus),
    TVK_SENT(ResponseStatus),
    TVK_TAKEN(CommandHWUp, SuccessResponse),
    TVK_TAKEN(CommandHWStandby, SuccessResponse),
    TVK_TAKEN(CommandStartMeasurement, SuccessResponse),
    TVK_TAKEN(CommandReEvaluate, SuccessResponse),
    TVK_TAKEN(CommandPauseMeasurement, SuccessResponse),
    TVK_TAKEN(CommandRewrite, SuccessResponse),
    TVK_TAKEN(CommandStopMeasurement, SuccessResponse),
    TVK_TAKEN(CommandGetReadyToQuit, SuccessResponse),
    TVK_TAKEN(CommandRespond, SuccessResponse),
    TVK_TAKEN(CommandSetRequestedSignals, ResponseSetRequestedSignals),
    TVK_SENT(ResponseSetRequestedSignals),
    TVK_TAKEN(RequestNewSignalData, ResponseNewSignalData),
    TVK_SENT(ResponseNewSignalData),
    TVK_TAKEN(RequestBufferedSignalRanges, ResponseBufferedSignalDataRanges),
    TVK_SENT(ResponseBufferedSignalDataRanges),
    TVK_TAKEN(CommandInsertTrackEvents, SuccessResponse),
    TVK_TAKEN(CommandOpenMeasurement, SuccessResponse),
    TVK_TAKEN(RequestOfflineState, ResponseOfflineState),
    TVK_SENT(ResponseOfflineState),
    TVK_TAKEN(CommandSetUserInfo, SuccessResponse),
    // A GUI may send it, but the core has no handler for it.
    {pb::mc_CommandReplaceSignalData, &pb::CommandReplaceSignalData::descriptor, D::GuiToCore, false,
     pb::mc_MessageProcessingFailed},
    TVK_TAKEN(CommandStartCalibration, SuccessResponse),
    TVK_TAKEN(CommandStopCalibration, SuccessResponse),
    TVK_TAKEN(RequestCalibrationStatus, ResponseCalibrationStatus),
    TVK_SENT(ResponseCalibrationStatus),
    TVK_TAKEN(SetKQCommand, SuccessResponse),
    TVK_TAKEN(ComputeKCommand, SuccessResponse),
    TVK_TAKEN(ComputeQCommand, SuccessResponse),
    TVK_TAKEN(CommandSaveCfgZav, SuccessResponse),
}};

#undef TVK_TAKEN
#undef TVK_SENT

}  // namespace

const std::array<S_MessageCodeInfo, CMessageCodeTable::kCodeCount>& CMessageCodeTable::Entries()
{
    return kEntries;
}

bool CMessageCodeTable::IsValid(int code)
{
    // This does not look at kEntries: a code added to the enum without a row would be valid here
    // while Find returns nullptr for it.
    return zav::protobuf::MessageCodes_IsValid(code);
}

const S_MessageCodeInfo* CMessageCodeTable::Find(int code)
{
    const auto it = std::lower_bound(kEntries.begin(), kEntries.end(), code,
                                     [](const S_MessageCodeInfo& entry, int wanted) { return entry.code < wanted; });
    // lower_bound gives the first entry whose code is not below the wanted one. That is the end
    // for a number above the last code, and the next higher entry for a number in a gap, so both
    // cases need the test.
    if (it == kEntries.end() || it->code != code) {
        return nullptr;
    }
    return &*it;
}

bool CMessageCodeTable::IsTakenByCore(int code)
{
    const S_MessageCodeInfo* entry = Find(code);
    // False covers two cases, an unknown number and a known code that the core refuses; a caller
    // that must tell them apart needs IsValid or Find as well.
    return entry != nullptr && entry->takenByCore;
}

const google::protobuf::Descriptor* CMessageCodeTable::MessageDescriptor(int code)
{
    const S_MessageCodeInfo* entry = Find(code);
    return entry != nullptr ? entry->descriptor() : nullptr;
}

std::unique_ptr<google::protobuf::Message> CMessageCodeTable::NewMessage(int code)
{
    const google::protobuf::Descriptor* descriptor = MessageDescriptor(code);
    if (descriptor == nullptr) {
        return nullptr;
    }
    // The factory keeps ownership of the prototype, which is shared and must not be changed or
    // deleted; New() makes the separate object that the caller owns.
    const google::protobuf::Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
    return std::unique_ptr<google::protobuf::Message>(prototype->New());
}

std::unique_ptr<google::protobuf::Message> CMessageCodeTable::ParseMessage(int code, const void* payload,
                                                                           std::size_t payloadBytes)
{
    std::unique_ptr<google::protobuf::Message> message = NewMessage(code);
    if (message == nullptr) {
        return nullptr;
    }
    // The runtime takes an int size; a larger payload cannot be a valid frame's anyway. Parsed partially
    // and checked apart, so that a GUI's faulty frame does not make the runtime write to standard error.
    static const char kNoBytes[1] = {0};
    // Zero bytes are a legal payload, the encoding of a message with no field set. The caller's
    // pointer is then not used, so it may be null.
    const void* bytes = payloadBytes == 0 ? kNoBytes : payload;
    // The order matters: the size is checked before the cast, since 2147483648 bytes would not fit
    // an int. IsInitialized comes last because a partial parse succeeds even when required fields
    // are absent.
    if (payloadBytes > static_cast<std::size_t>(INT_MAX) ||
        !message->ParsePartialFromArray(bytes, static_cast<int>(payloadBytes)) || !message->IsInitialized()) {
        return nullptr;
    }
    return message;
}
