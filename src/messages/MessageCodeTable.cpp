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

// clang-format off
const std::array<S_MessageCodeInfo, CMessageCodeTable::kCodeCount> kEntries = {{
    {pb::mc_CommandQuit,                      &pb::CommandQuit::descriptor,                      D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_Ident,                            &pb::Ident::descriptor,                            D::Both,      true,  pb::mc_Ident},
    {pb::mc_MessageProcessingFailed,          &pb::MessageProcessingFailed::descriptor,          D::CoreToGui, false, kNone},
    {pb::mc_SuccessResponse,                  &pb::SuccessResponse::descriptor,                  D::CoreToGui, false, kNone},
    {pb::mc_RequestCustomData,                &pb::RequestCustomData::descriptor,                D::GuiToCore, true,  pb::mc_ResponseCustomData},
    {pb::mc_ResponseCustomData,               &pb::ResponseCustomData::descriptor,               D::CoreToGui, false, kNone},
    {pb::mc_CustomCommand,                    &pb::CustomCommand::descriptor,                    D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_RequestSignalData,                &pb::RequestSignalData::descriptor,                D::GuiToCore, true,  pb::mc_ResponseSignalData},
    {pb::mc_ResponseSignalData,               &pb::ResponseSignalData::descriptor,               D::CoreToGui, false, kNone},
    {pb::mc_RequestMeasurementInfo,           &pb::RequestMeasurementInfo::descriptor,           D::GuiToCore, true,  pb::mc_ResponseMeasurementInfo},
    {pb::mc_ResponseMeasurementInfo,          &pb::ResponseMeasurementInfo::descriptor,          D::CoreToGui, false, kNone},
    {pb::mc_RequestStatus,                    &pb::RequestStatus::descriptor,                    D::GuiToCore, true,  pb::mc_ResponseStatus},
    {pb::mc_ResponseStatus,                   &pb::ResponseStatus::descriptor,                   D::CoreToGui, false, kNone},
    {pb::mc_CommandHWUp,                      &pb::CommandHWUp::descriptor,                      D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandHWStandby,                 &pb::CommandHWStandby::descriptor,                 D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandStartMeasurement,          &pb::CommandStartMeasurement::descriptor,          D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandReEvaluate,                &pb::CommandReEvaluate::descriptor,                D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandPauseMeasurement,          &pb::CommandPauseMeasurement::descriptor,          D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandRewrite,                   &pb::CommandRewrite::descriptor,                   D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandStopMeasurement,           &pb::CommandStopMeasurement::descriptor,           D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandGetReadyToQuit,            &pb::CommandGetReadyToQuit::descriptor,            D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandRespond,                   &pb::CommandRespond::descriptor,                   D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandSetRequestedSignals,       &pb::CommandSetRequestedSignals::descriptor,       D::GuiToCore, true,  pb::mc_ResponseSetRequestedSignals},
    {pb::mc_ResponseSetRequestedSignals,      &pb::ResponseSetRequestedSignals::descriptor,      D::CoreToGui, false, kNone},
    {pb::mc_RequestNewSignalData,             &pb::RequestNewSignalData::descriptor,             D::GuiToCore, true,  pb::mc_ResponseNewSignalData},
    {pb::mc_ResponseNewSignalData,            &pb::ResponseNewSignalData::descriptor,            D::CoreToGui, false, kNone},
    {pb::mc_RequestBufferedSignalRanges,      &pb::RequestBufferedSignalRanges::descriptor,      D::GuiToCore, true,  pb::mc_ResponseBufferedSignalDataRanges},
    {pb::mc_ResponseBufferedSignalDataRanges, &pb::ResponseBufferedSignalDataRanges::descriptor, D::CoreToGui, false, kNone},
    {pb::mc_CommandInsertTrackEvents,         &pb::CommandInsertTrackEvents::descriptor,         D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandOpenMeasurement,           &pb::CommandOpenMeasurement::descriptor,           D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_RequestOfflineState,              &pb::RequestOfflineState::descriptor,              D::GuiToCore, true,  pb::mc_ResponseOfflineState},
    {pb::mc_ResponseOfflineState,             &pb::ResponseOfflineState::descriptor,             D::CoreToGui, false, kNone},
    {pb::mc_CommandSetUserInfo,               &pb::CommandSetUserInfo::descriptor,               D::GuiToCore, true,  pb::mc_SuccessResponse},
    // A GUI may send it, but the core has no handler for it.
    {pb::mc_CommandReplaceSignalData,         &pb::CommandReplaceSignalData::descriptor,         D::GuiToCore, false, pb::mc_MessageProcessingFailed},
    {pb::mc_CommandStartCalibration,          &pb::CommandStartCalibration::descriptor,          D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandStopCalibration,           &pb::CommandStopCalibration::descriptor,           D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_RequestCalibrationStatus,         &pb::RequestCalibrationStatus::descriptor,         D::GuiToCore, true,  pb::mc_ResponseCalibrationStatus},
    {pb::mc_ResponseCalibrationStatus,        &pb::ResponseCalibrationStatus::descriptor,        D::CoreToGui, false, kNone},
    {pb::mc_SetKQCommand,                     &pb::SetKQCommand::descriptor,                     D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_ComputeKCommand,                  &pb::ComputeKCommand::descriptor,                  D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_ComputeQCommand,                  &pb::ComputeQCommand::descriptor,                  D::GuiToCore, true,  pb::mc_SuccessResponse},
    {pb::mc_CommandSaveCfgZav,                &pb::CommandSaveCfgZav::descriptor,                D::GuiToCore, true,  pb::mc_SuccessResponse},
}};
// clang-format on

}  // namespace

const std::array<S_MessageCodeInfo, CMessageCodeTable::kCodeCount>& CMessageCodeTable::Entries()
{
    return kEntries;
}

bool CMessageCodeTable::IsValid(int code)
{
    return zav::protobuf::MessageCodes_IsValid(code);
}

const S_MessageCodeInfo* CMessageCodeTable::Find(int code)
{
    const auto it = std::lower_bound(kEntries.begin(), kEntries.end(), code,
                                     [](const S_MessageCodeInfo& entry, int wanted) { return entry.code < wanted; });
    if (it == kEntries.end() || it->code != code) {
        return nullptr;
    }
    return &*it;
}

bool CMessageCodeTable::IsTakenByCore(int code)
{
    const S_MessageCodeInfo* entry = Find(code);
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
    const void* bytes = payloadBytes == 0 ? kNoBytes : payload;
    if (payloadBytes > static_cast<std::size_t>(INT_MAX) ||
        !message->ParsePartialFromArray(bytes, static_cast<int>(payloadBytes)) || !message->IsInitialized()) {
        return nullptr;
    }
    return message;
}
