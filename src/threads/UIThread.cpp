// The connection's receive loop, the dispatch of each frame to its handler, the reply senders and the
// connection's logging.
#include "UIThread.h"

#include "BoundedSocketSend.h"

#include "core/Clock.h"
#include "core/ErrorBox.h"
#include "core/ZavException.h"
#include "messages/MessageBuilder.h"
#include "messages/MessageCodeTable.h"
#include "messages/MessageFrame.h"
#include "messages/OutgoingText.h"
#include "model/DataModel.h"
#include "model/OpenedMeasurementAccess.h"
#include "platform/FreedMemory.h"
#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Net/NetException.h>
#include <Poco/Thread.h>

#include <sys/socket.h>

#include <algorithm>
#include <iostream>
#include <memory>

std::atomic<int> CUIThread::s_connectionCounter{0};

struct CUIThread::S_Dispatch {
    int code;
    google::protobuf::Message& (*member)(CUIThread&);
    void (CUIThread::*handler)();
    const char* parseFailureName;
    // Null: an error of the handler leaves unwrapped.
    const char* wrappingText;
    // The messages without fields are parsed from an empty payload, whatever the frame carries.
    bool ignoresPayload;
};

namespace {

const std::size_t kMaxMessageMemoryBytes = 20000000;

// One line on standard error, as the connection reports transport faults that have no log of their own.
void ReportToStandardError(const std::string& place, const std::string& text)
{
    std::cerr << place << ":" << text << std::endl;
}

}  // namespace

CUIThread::CUIThread(const Poco::Net::StreamSocket& socket, CDataModel* dataModel)
    : Poco::Net::TCPServerConnection(socket),
      m_dataModel(dataModel),
      m_connectionNumber(++s_connectionCounter),
      m_logger(Poco::Logger::get("ZavLogger"))
{
    OpenNotificationReader();
}

CUIThread::~CUIThread()
{
    CloseNotificationReader();
    ClearRequestedSignals();
    ClearBufferedRanges();
}

bool CUIThread::SetDataModel(CDataModel* dataModel)
{
    CloseNotificationReader();
    m_dataModel = dataModel;
    m_measurementReported = false;
    OpenNotificationReader();
    return true;
}

void CUIThread::OpenNotificationReader()
{
    if (m_dataModel != nullptr)
        m_notificationReader = m_dataModel->OpenNotificationReader();
}

void CUIThread::CloseNotificationReader()
{
    if (m_dataModel != nullptr && m_notificationReader >= 0)
        m_dataModel->CloseNotificationReader(m_notificationReader);
    m_notificationReader = -1;
}

void CUIThread::run()
{
    SetCurrentThreadName("GUI-" + std::to_string(m_connectionNumber));
    LogWithId("New connection from: " + socket().peerAddress().toString(), 1);
    const std::string notLowered = LowerCurrentThreadPriorityTo(kConnectionNice);
    if (!notLowered.empty())
        LogWithId("UIThread::run - the connection's thread keeps its priority: " + notLowered,
                  Poco::Message::PRIO_WARNING);
    try {
        while (m_running.load()) {
            ReceiveAndDispatch();
            if (m_running.load() && IsEndOfService())
                m_running = false;
        }
    } catch (const Poco::Exception& exception) {
        LogException("UIThread::run", exception);
    } catch (const std::exception& exception) {
        LogStdException("UIThread::run", exception.what());
    } catch (...) {
        LogUnknownError("UIThread::run - unknown error");
    }
    CloseNotificationReader();
    ClearRequestedSignals();
    ClearBufferedRanges();
    LogWithId("Connection finished!", 1);
    // The server's thread waits for the next GUI under the server's name.
    SetCurrentThreadName("GUI");
}

bool CUIThread::IsEndOfService()
{
    const SystemState state = m_dataModel->GetState();
    if (state == SystemState::Quit) {
        std::cerr << "CUIThread::run:UIThread systemState Quit:" << static_cast<int>(state) << "\n" << std::endl;
        return true;
    }
    return IsServerStopping();
}

void CUIThread::ReceiveAndDispatch()
{
    // A GUI at a person's pace keeps the room of its last replies; one left alone gives it back.
    if (HoldsReplyRoom() && m_guiIdleness.IsIdle())
        GiveReplyRoomBack();
    // A wait for the GUI lasts a second at most, so that a core that quits ends the connection soon.
    if (!socket().poll(Poco::Timespan(static_cast<long>(kPollTimeoutMs) * 1000), Poco::Net::Socket::SELECT_READ))
        return;
    int count = 0;
    try {
        char* target = m_inBuffer.WritePointer();
        count = socket().receiveBytes(target, static_cast<int>(m_inBuffer.WritableBytes()));
    } catch (const Poco::Exception& exception) {
        m_running = false;
        LogWithId("Network error:  " + exception.displayText(), 1);
        LogException("UIThread::run", exception);
        count = 0;
    }
    m_receivedCount = count;
    if (count <= 0) {
        LogWithId("Client closes connection!", 1);
        Poco::Thread::sleep(kClosedPauseMs);
        m_running = false;
        return;
    }
    m_inBuffer.Commit(static_cast<std::size_t>(count));
    DispatchBufferedFrames();
    // Counted from the end of the answers: a GUI cannot ask on before it has read the last one.
    m_guiIdleness.Served();
}

void CUIThread::DispatchBufferedFrames()
{
    while (m_running.load()) {
        // Frames the GUI sent before the core quit are left unanswered: nobody waits for them any more.
        if (IsEndOfService()) {
            m_running = false;
            return;
        }
        CMessageFrameReader::S_Frame frame;
        const CMessageFrameReader::EResult result = m_inBuffer.Next(frame);
        if (result == CMessageFrameReader::EResult::NeedMore)
            return;
        if (result == CMessageFrameReader::EResult::Oversized) {
            ReportToStandardError("CUIThread::_ParseIncomingMessage", "Received message is to BIG!");
            throw ZavLogicException("Received message is to big (CUIThread::ParseIncomingMessage)");
        }
        _ParseIncomingMessage(frame);
    }
}

// Members are reached through small functions so that one table holds every message type.
#define TVK_MEMBER(name) [](CUIThread& connection) -> google::protobuf::Message& { return connection.name; }

const CUIThread::S_Dispatch* CUIThread::FindDispatch(int code)
{
    static const S_Dispatch kTable[] = {
        {0, TVK_MEMBER(m_commandQuit), &CUIThread::ProcessCommandQuit, "CommandQuit", "CommandQuit", true},
        {1, TVK_MEMBER(m_ident), &CUIThread::ProcessIdent, "Ident", "Ident", false},
        {20, TVK_MEMBER(m_requestCustomData), &CUIThread::ProcessRequestCustomData, "RequestCustomMetaData", nullptr,
         false},
        {23, TVK_MEMBER(m_customCommand), &CUIThread::ProcessCustomCommand, "CustomCommand", "CustomCommand", false},
        {30, TVK_MEMBER(m_requestSignalData), &CUIThread::ProcessRequestSignalData, "RequestSignalData",
         "RequestSignalData", false},
        {41, TVK_MEMBER(m_requestMeasurementInfo), &CUIThread::ProcessRequestMeasurementInfo,
         "RequestMeasurementInfo", "RequestMeasurementInfo", false},
        {1000, TVK_MEMBER(m_requestStatus), &CUIThread::ProcessRequestStatus, "RequestStatus", "RequestStatus", true},
        {1010, TVK_MEMBER(m_commandHWUp), &CUIThread::ProcessCommandHWUp, "CommandHWUp", "CommandHWUp", false},
        {1011, TVK_MEMBER(m_commandHWStandby), &CUIThread::ProcessCommandHWStandby, "CommandHWStandby",
         "CommandHWStandby", false},
        {1012, TVK_MEMBER(m_commandStartMeasurement), &CUIThread::ProcessCommandStartMeasurement,
         "CommandMeasureStart", "CommandStartMeasurement", false},
        {1013, TVK_MEMBER(m_commandReEvaluate), &CUIThread::ProcessCommandReEvaluate, "CommandReEvaluate",
         "CommandReEvaluate", false},
        {1014, TVK_MEMBER(m_commandPauseMeasurement), &CUIThread::ProcessCommandPauseMeasurement,
         "CommandPauseMeasurement", "CommandPauseMeasurement", false},
        {1015, TVK_MEMBER(m_commandRewrite), &CUIThread::ProcessCommandRewrite, "CommandRewrite", "CommandRewrite",
         false},
        {1016, TVK_MEMBER(m_commandStopMeasurement), &CUIThread::ProcessCommandStopMeasurement,
         "CommandStopMeasurement", "CommandStopMeasurement", true},
        {1017, TVK_MEMBER(m_commandGetReadyToQuit), &CUIThread::ProcessCommandGetReadyToQuit,
         "CommandGetReadyToQuit", "CommandGetReadyToQuit", false},
        {1018, TVK_MEMBER(m_commandRespond), &CUIThread::ProcessCommandRespond, "CommandRespond", "CommandRespond",
         false},
        {1020, TVK_MEMBER(m_commandSetRequestedSignals), &CUIThread::ProcessCommandSetRequestedSignals,
         "CommandSetRequestedSignals", "CommandSetRequestedSignals", false},
        {1022, TVK_MEMBER(m_requestNewSignalData), &CUIThread::SendResponseNewSignalData, "RequestNewSignalData",
         "RequestNewSignalData", true},
        {1024, TVK_MEMBER(m_requestBufferedSignalRanges), &CUIThread::ProcessRequestBufferedSignalRanges,
         "RequestBufferedSignalRanges", "RequestBufferedSignalRanges", false},
        {1026, TVK_MEMBER(m_commandInsertTrackEvents), &CUIThread::ProcessCommandInsertTrackEvents,
         "CommandInsertTrackEvents", "CommandInsertTrackEvents", false},
        {2001, TVK_MEMBER(m_commandOpenMeasurement), &CUIThread::ProcessCommandOpenMeasurement,
         "CommandOpenMeasurement", "CommandOpenMeasurement", false},
        {2002, TVK_MEMBER(m_requestOfflineState), &CUIThread::ProcessRequestOfflineState, "RequestOfflineState",
         "RequestOfflineState", false},
        {2004, TVK_MEMBER(m_commandSetUserInfo), &CUIThread::ProcessCommandSetUserInfo, "CommandSetUserInfo",
         "CommandSetUserInfo", false},
        {3001, TVK_MEMBER(m_commandStartCalibration), &CUIThread::ProcessCommandStartCalibration,
         "CommandStartCalibration", "CommandStartCalibration", false},
        {3002, TVK_MEMBER(m_commandStopCalibration), &CUIThread::ProcessCommandStopCalibration,
         "CommandStopCalibration", "CommandStopCalibration", false},
        {3003, TVK_MEMBER(m_requestCalibrationStatus), &CUIThread::ProcessRequestCalibrationStatus,
         "RequestCalibrationStatus", "RequestCalibrationStatus", false},
        {3005, TVK_MEMBER(m_setKQCommand), &CUIThread::ProcessSetKQCommand, "SetKQCommand", "SetKQCommand", false},
        {3006, TVK_MEMBER(m_computeKCommand), &CUIThread::ProcessComputeKCommand, "ComputeKCommand",
         "ComputeKCommand", false},
        {3007, TVK_MEMBER(m_computeQCommand), &CUIThread::ProcessComputeQCommand, "ComputeQCommand",
         "ComputeQCommand", false},
        {3008, TVK_MEMBER(m_commandSaveCfgZav), &CUIThread::ProcessCommandSaveCfgZav, "CommandSaveCfgZav",
         "CommandSaveCfgZav", false},
    };
    for (const S_Dispatch& entry : kTable)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

#undef TVK_MEMBER

void CUIThread::_ParseIncomingMessage(const CMessageFrameReader::S_Frame& frame)
{
    const int code = frame.code;
    if (!CMessageCodeTable::IsValid(code))
        SendProcessingFailed(CMessageBuilder::kInvalidMessageType, std::to_string(code));
    m_dataModel->GetState();
    const S_Dispatch* dispatch = FindDispatch(code);
    if (dispatch == nullptr) {
        ProcessUnknownMessage(code, frame.payloadBytes, frame.payload);
        return;
    }
    google::protobuf::Message& message = dispatch->member(*this);
    // Parsed partially and checked apart, so that a GUI's faulty frame does not make the runtime print.
    const bool parsed = dispatch->ignoresPayload
                            ? message.ParsePartialFromArray(nullptr, 0)
                            : message.ParsePartialFromArray(frame.payload, static_cast<int>(frame.payloadBytes));
    if (!parsed || !message.IsInitialized()) {
        SendProcessingFailed(CMessageBuilder::kInvalidInMessage, dispatch->parseFailureName);
        return;
    }
    try {
        (this->*(dispatch->handler))();
    } catch (const CConnectionWaitEnded& ended) {
        // The core ends while the request waited for the opened measurement: the GUI learns why it gets no
        // answer, and the connection ends with the core.
        LogWithId(std::string(dispatch->parseFailureName) + " - " + ended.what(), Poco::Message::PRIO_WARNING);
        SendProcessingFailed(dispatch->parseFailureName, ended.what());
        m_running = false;
    } catch (const Poco::Exception& exception) {
        if (dispatch->wrappingText == nullptr)
            throw;
        throw ZavRuntimeException(dispatch->wrappingText, exception);
    }
}

void CUIThread::ProcessUnknownMessage(int code, std::uint32_t, const char*)
{
    SendProcessingFailed(CMessageBuilder::kInvalidInMessage, std::to_string(code));
}

void CUIThread::SendSuccessResponse(bool ok, const std::string& text)
{
    zav::protobuf::SuccessResponse response;
    CMessageBuilder::FillSuccess(response, ok, text);
    _SendResponse(zav::protobuf::mc_SuccessResponse, response);
}

void CUIThread::SendProcessingFailed(const std::string& text, const std::string& detail)
{
    zav::protobuf::MessageProcessingFailed response;
    CMessageBuilder::FillProcessingFailed(response, text, detail);
    _SendResponse(zav::protobuf::mc_MessageProcessingFailed, response);
}

void CUIThread::WriteHeader(int code, std::uint32_t payloadBytes)
{
    m_outBuffer.Reserve(CMessageFrame::kHeaderBytes);
    CMessageFrame::WriteHeader(m_outBuffer.Data(), static_cast<std::uint16_t>(code), payloadBytes);
}

void CUIThread::_SendResponse(int code, google::protobuf::Message& message)
{
    // Texts from outside the core (folder names, stored notes, what a GUI sent) may hold bytes that are no
    // UTF-8; the GUI reads every string as UTF-8.
    OutgoingText::MakeStringsValidUtf8(message);
    const std::size_t size = message.ByteSizeLong();
    const std::size_t frameBytes = CMessageFrame::kHeaderBytes + size;
    if (frameBytes > CMessageFrame::kMaxOutgoingFrameBytes) {
        Log("SendResponse:" + std::to_string(size), 5);
        RefuseOversizedReply(Poco::format("CUIThread - SendResponse - the reply %s takes %z bytes, more than the %z "
                                          "that one frame carries: it is not sent",
                                          message.GetTypeName(), frameBytes, CMessageFrame::kMaxOutgoingFrameBytes));
        return;
    }
    m_outBuffer.Reserve(frameBytes);
    // Writes the header and the payload; a message lacking a required field is refused here, since the
    // GUI could not parse it.
    CMessageFrame::Write(static_cast<std::uint16_t>(code), message, m_outBuffer.Data(), m_outBuffer.Size());
    _SendOutBuffer(frameBytes);
    message.Clear();
    // The frame buffer keeps its room for the GUI's next request, which often follows at once (the rest of a
    // range cut to fit).
    if (frameBytes > kRestOutBufferBytes)
        m_largestHeldReplyBytes = std::max(m_largestHeldReplyBytes, frameBytes);
    // A reply kept for the next request holds its room by design, until the GUI is idle.
    if (IsHeldReply(message))
        return;
    const std::size_t heldBytes = message.SpaceUsedLong();
    if (heldBytes > kMaxMessageMemoryBytes)
        Log(Poco::format("DEVELOP TASK: Response CMD object is to big, delete them (_SendResponse) : %s B - %s",
                         std::to_string(heldBytes), message.GetTypeName()),
            4);
}

void CUIThread::RefuseOversizedReply(const std::string& reason)
{
    // The GUI waits for an answer to its request: it gets the reason instead of the reply, and the link stays.
    LogWithId(reason, Poco::Message::PRIO_WARNING);
    SendProcessingFailed(kOversizedReplyText, reason);
}

bool CUIThread::IsHeldReply(const google::protobuf::Message& message) const
{
    return m_signalDataReply.Holds(&message) || m_newSignalDataReply.Holds(&message) ||
           m_customDataReply.Holds(&message);
}

bool CUIThread::HoldsReplyRoom() const
{
    return m_largestHeldReplyBytes > 0 || m_signalDataReply.IsHeld() || m_newSignalDataReply.IsHeld() ||
           m_customDataReply.IsHeld();
}

void CUIThread::GiveReplyRoomBack()
{
    // The GUI is idle: the replies kept for its next request go, and after a large reply the
    // frame buffer goes back to what a connection holds at rest, and the memory of the replies to the system.
    m_signalDataReply.GiveBack();
    m_newSignalDataReply.GiveBack();
    m_customDataReply.GiveBack();
    if (m_largestHeldReplyBytes == 0)
        return;
    m_outBuffer.Release();
    GiveFreedMemoryBack();
    LogWithId(Poco::format("SendResponse - the memory that replies of up to %s bytes took is given back",
                           std::to_string(m_largestHeldReplyBytes)),
              Poco::Message::PRIO_NOTICE);
    m_largestHeldReplyBytes = 0;
}

void CUIThread::_SendOutBuffer(std::size_t count)
{
    if (count > CMessageFrame::kMaxOutgoingFrameBytes || count > m_outBuffer.Size())
        throw ZavLogicException("UIThread::UISERVER outgoing buffer is to small");
    if (m_sendFailed)
        return;
    const ESendOutcome outcome =
        SendBounded(socket().impl()->sockfd(), m_outBuffer.Data(), count, kSendStallTimeoutMs, CClock::System(),
                    [this] { return m_dataModel->GetState() == SystemState::Quit || IsServerStopping(); });
    if (outcome == ESendOutcome::Sent)
        return;
    // The GUI has lost this reply, and it would misread every later one: the connection ends here.
    m_sendFailed = true;
    m_running = false;
    ReportToStandardError("CUIThread::_SendOutBuffer", "Output buffer not sended!");
    LogWithId(std::string("Network sending error:  ") + SendOutcomeText(outcome) + " - the connection ends", 1);
}

void CUIThread::Log(const std::string& text, int priority)
{
    if (priority < Poco::Message::PRIO_FATAL || priority > Poco::Message::PRIO_TRACE)
        return;
    m_logger.log(Poco::Message(m_logger.name(), text, static_cast<Poco::Message::Priority>(priority)));
}

void CUIThread::LogWithId(const std::string& text, int priority)
{
    Log(Poco::format("GUI-ID:%d: %s", m_connectionNumber, text), priority);
}

void CUIThread::LogException(const std::string& text, const Poco::Exception& exception)
{
    Log(FormatPocoExceptionBox(exception, text), Poco::Message::PRIO_NOTICE);
}

void CUIThread::LogStdException(const std::string& text, const std::string& message)
{
    Log(FormatExceptionBox(text, message), Poco::Message::PRIO_NOTICE);
}

void CUIThread::LogUnknownError(const std::string& text)
{
    Log(FormatErrorBox(text), Poco::Message::PRIO_NOTICE);
}

void CUIThread::ClearRequestedSignals()
{
    ReleaseSignalRecords(m_requestedSignals.records, m_requestedSignals.count);
    m_requestedSignals.records.clear();
    m_requestedSignals.count = 0;
}

void CUIThread::ClearBufferedRanges()
{
    ReleaseSignalRecords(m_bufferedRanges.records, m_bufferedRanges.count);
    m_bufferedRanges.records.clear();
    m_bufferedRanges.count = 0;
}

void CUIThread::ReleaseSignalRecords(std::vector<S_SignalRecord>& records, int count)
{
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i)
        records[static_cast<std::size_t>(i)].signalSpec.reset();
}
