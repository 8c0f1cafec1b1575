// One GUI connection: the generic part. It takes framed protocol-buffer messages off its TCP socket,
// checks each code, parses the payload into the member kept for that message type, calls the handler of
// the code and sends the handler's one reply in the same framing. The trolley's connection (CTVKUIThread)
// derives from it and fills in the operations that are empty here (state predicates, signal data,
// custom data, user information).
//
// Frames are reassembled from the byte stream by their length fields, so a frame split over several
// receives or several frames in one receive are handled alike; a length of 1,000,000 or more ends the
// connection before any byte of it is buffered.
#pragma once

#include "GuiIdleness.h"
#include "HeldReply.h"
#include "HeldValueCopy.h"
#include "OutgoingFrameBuffer.h"
#include "ReplyRoom.h"
#include "SignalRecord.h"

#include "core/SystemStateCode.h"
#include "core/RunMode.h"
#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/MessageFrame.h"
#include "messages/MessageFrameReader.h"
#include "messages/OfflineApp.pb.h"

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/TCPServerConnection.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Exception;
class Logger;
}  // namespace Poco

class CCalibration;
class CCalibrationChannelDesc;
class CDataModel;
class CDataVector;
class CSegment;
struct CCalibrationDescription;
struct CSystemDescription;

class CUIThread : public Poco::Net::TCPServerConnection {
public:
    static constexpr int kPollTimeoutMs = 1000;
    static constexpr int kClosedPauseMs = 100;
    // A GUI that takes no byte of a reply for this long is taken for gone: the send fails and the
    // connection ends, so that a GUI that stops reading never holds a connection thread or the core's Quit.
    static constexpr int64_t kSendStallTimeoutMs = 5000;
    // What a reply of signal values may take of its frame for the values and their SignalData; the rest
    // keeps room for the reply's other fields, a failure reason among them.
    static constexpr std::size_t kReplyReserveBytes = 16384;
    static constexpr std::size_t kSignalReplyRoomBytes =
        CMessageFrame::kMaxOutgoingFrameBytes - CMessageFrame::kHeaderBytes - kReplyReserveBytes;
    // The frame buffer a connection keeps at rest; one that grew beyond it for a reply is given back once the
    // GUI is idle (GuiIdleness.h), and so are the replies kept for the next request.
    static constexpr std::size_t kRestOutBufferBytes = std::size_t{1} << 20;
    // The nice value of a connection's thread: where the core's threads compete for too few processors, the
    // device and data threads, on which a measurement depends, run before a GUI's answer is made.
    static constexpr int kConnectionNice = 10;

    CUIThread(const Poco::Net::StreamSocket& socket, CDataModel* dataModel);
    ~CUIThread() override;

    void run() override;
    virtual bool SetDataModel(CDataModel* dataModel);
    virtual void SendSuccessResponse(bool ok, const std::string& text);
    virtual void SendProcessingFailed(const std::string& text, const std::string& detail);

    // Handlers of the measurement and evaluation messages.
    virtual void ProcessIdent();
    virtual void ProcessCommandStartMeasurement();
    virtual void ProcessCommandStopMeasurement();
    virtual void ProcessCommandHWUp();
    virtual void ProcessCommandHWStandby();
    virtual void ProcessCommandPauseMeasurement();
    virtual void ProcessCommandRewrite();
    virtual void ProcessCommandReEvaluate();
    virtual void ProcessCommandRespond();
    virtual void ProcessCommandSetRequestedSignals();
    virtual void SendResponseNewSignalData();
    virtual void ProcessRequestBufferedSignalRanges();
    virtual void ProcessRequestSignalData();
    virtual void ProcessRequestStatus();
    virtual void ProcessCommandInsertTrackEvents() {}
    virtual void ProcessCommandGetReadyToQuit();
    virtual void ProcessCommandQuit();
    virtual void ProcessRequestCustomData();
    virtual void ProcessCustomCommand();
    virtual void ProcessCommandOpenMeasurement();
    virtual void ProcessRequestMeasurementInfo();
    virtual void ProcessCommandSetUserInfo();
    virtual void ProcessRequestOfflineState();

    // Handlers of the calibration messages.
    virtual void ProcessCommandStartCalibration();
    virtual void ProcessCommandStopCalibration();
    virtual void ProcessSetKQCommand();
    virtual void ProcessComputeKCommand();
    virtual void ProcessComputeQCommand();
    virtual void ProcessCommandSaveCfgZav();
    virtual void ProcessRequestCalibrationStatus();

    // Status reports.
    virtual bool FillResponseStatus(zav::protobuf::ResponseStatus& response);
    virtual void FillCoreStateBooting(zav::protobuf::CoreStateBooting& state);
    virtual void FillCoreStateHWStandby(zav::protobuf::CoreStateHWStandby& state);
    virtual void FillCoreStateHWUp(zav::protobuf::CoreStateHWUp& state);
    virtual void FillCoreStateHWStarting(zav::protobuf::CoreStateHWStarting& state);
    virtual void FillCoreStateHWStopping(zav::protobuf::CoreStateHWStopping& state);
    virtual void FillCoreStateMeasurementStarting(zav::protobuf::CoreStateMeasurementStarting& state);
    virtual void FillCoreStateMeasuring(zav::protobuf::CoreStateMeasuring& state);
    virtual void FillCoreStateMeasurementStopping(zav::protobuf::CoreStateMeasurementStopping& state);
    virtual void FillCoreStateReEvaluating(zav::protobuf::CoreStateReEvaluating& state);
    virtual void FillCoreStateRequestUserResponse(zav::protobuf::CoreStateRequestUserResponse& state);
    virtual void FillCalibrationCoreStateIdle(zav::protobuf::CalibrationCoreStateIdle& state);
    virtual void FillCalibrationCoreStateStarting(zav::protobuf::CalibrationCoreStateStarting& state);
    virtual void FillCalibrationCoreStateRunning(zav::protobuf::CalibrationCoreStateRunning& state);
    virtual void FillCalibrationCoreStateStopping(zav::protobuf::CalibrationCoreStateStopping& state);

    // Signal data service; empty here, the trolley's connection binds and serves the signals.
    virtual void SetRequestedSignals(const zav::protobuf::CommandSetRequestedSignals& command,
                                     zav::protobuf::ResponseSetRequestedSignals& response);
    virtual void ResponseNewSignalData(zav::protobuf::ResponseNewSignalData& response);
    virtual bool ResponseBufferedSignalDataRange(const zav::protobuf::RequestBufferedSignalRanges& request,
                                                 zav::protobuf::ResponseBufferedSignalDataRanges& response);
    virtual void ResponseSignalData(const zav::protobuf::RequestSignalData& request,
                                    zav::protobuf::ResponseSignalData& response);

    virtual void FillLocalControlFlag(zav::protobuf::ResponseStatus&) {}
    virtual void FillCustomData(zav::protobuf::ResponseCustomData& response,
                                const zav::protobuf::RequestCustomData& request);
    virtual void FillMeasurementInfo(zav::protobuf::ResponseMeasurementInfo&) {}
    virtual void FillOfflineState(zav::protobuf::ResponseOfflineState& response);
    virtual std::string FillCalibrationStatus(zav::protobuf::ResponseCalibrationStatus& response);

    // Calibration commands: queued for the calibration module; the answer is the calibration's refusal, or,
    // before any calibration was started, the refusal that none takes the command.
    virtual std::string SetKQ(const zav::protobuf::SetKQCommand& command);
    virtual std::string ComputeK(const zav::protobuf::ComputeKCommand& command);
    virtual std::string ComputeQ(const zav::protobuf::ComputeQCommand& command);
    std::string QueueComputeCommand(int32_t kind, const std::string& operation, const std::string& symbol,
                                    double reference);
    static std::string NoCalibrationToTake(const std::string& operation, int32_t kind, const std::string& symbol);
    // Empty when saved, else the failure's cause.
    virtual std::string ProcessCalibSaveCfgZav(const zav::protobuf::CommandSaveCfgZav& command);
    virtual void ProcessUnknownMessage(int code, std::uint32_t payloadBytes, const char* payload);

    // Framing and sending.
    virtual const CMessageFrameReader& GetInBuffer() const { return m_inBuffer; }
    virtual const COutgoingFrameBuffer& GetOutBuffer() const { return m_outBuffer; }
    virtual void WriteHeader(int code, std::uint32_t payloadBytes);
    virtual void _SendOutBuffer(std::size_t count);
    virtual void _SendResponse(int code, google::protobuf::Message& message);
    // Answers a request whose reply would not fit one frame with MessageProcessingFailed: this text, " -> " and
    // the reason.
    static constexpr const char* kOversizedReplyText = "UISERVER outgoing buffer is to small";
    void RefuseOversizedReply(const std::string& reason);
    // Whether the connection keeps room for its next replies that it gives back once the GUI is idle.
    bool HoldsReplyRoom() const;
    // Once the GUI is idle: the replies kept for the next request and, after a reply larger than a connection
    // keeps at rest, the frame buffer's room and the freed memory.
    void GiveReplyRoomBack();
    virtual bool IsRunning() const { return m_running.load(); }
    virtual void _ParseIncomingMessage(const CMessageFrameReader::S_Frame& frame);

    // State predicates, all false here; the trolley's connection answers them.
    virtual bool IsHwStandByState(const SystemState&) { return false; }
    virtual bool IsHwStartState(const SystemState&) { return false; }
    virtual bool IsHwStopState(const SystemState&) { return false; }
    virtual bool IsHwUpState(const SystemState&) { return false; }
    virtual bool IsStartState(const SystemState&) { return false; }
    virtual bool IsMeasureState(const SystemState&) { return false; }
    virtual bool IsPauseState(const SystemState&) { return false; }
    virtual bool IsStopState(const SystemState&) { return false; }
    virtual bool IsIdleAfterRunState(const SystemState&) { return false; }
    virtual bool IsIdleState(const SystemState&) { return false; }
    virtual bool IsInitState(const SystemState&) { return false; }
    virtual bool IsReEvaluatingState(const SystemState&) { return false; }
    virtual bool IsOfflineState(const SystemState&) { return false; }
    virtual bool IsUserResponseState(const SystemState&) { return false; }
    virtual bool IsCalibrationIdleState(const SystemState&) { return false; }
    virtual bool IsCalibrationRunningState(const SystemState&) { return false; }
    virtual bool IsCalibrationStartingState(const SystemState&) { return false; }
    virtual bool IsCalibrationStoppingState(const SystemState&) { return false; }

    // Times on the wire: ms since 1970 UTC at whole seconds.
    virtual int64_t DateTimeToMs(const Poco::DateTime& time);
    virtual int64_t LocalDateTimeToMs(const Poco::LocalDateTime& time);

    virtual bool ChangeSystemState(SystemState state, std::string& error);
    // A state request that carries the change it needs (a folder, a calibration, the operator's settings):
    // the change is made where the request is accepted, so a refused request changes nothing. An exception
    // of the change passes on, with the state left as it was.
    bool ChangeSystemStateCarrying(SystemState state, std::string& error,
                                   const std::function<void()>& applyOnAccept);

    virtual void ProcessMetaData(const std::string&, std::string&) {}
    virtual std::string SetUserInfo(const zav::protobuf::UserInfo&) { return ""; }
    // The reason SetUserInfo would refuse these settings, without taking them; empty when it would not.
    virtual std::string CheckUserInfo(const zav::protobuf::UserInfo&) { return ""; }
    // The user information of a description copied whole (CConfiguration::Describe).
    virtual void FillDescription(zav::protobuf::UserInfo&, const CSystemDescription&) {}
    virtual std::string ExecuteCustomCommand(const std::string&) { return ""; }
    virtual bool HasMeasurementStopTime() { return false; }

    virtual void ClearRequestedSignals();
    virtual void ClearBufferedRanges();
    virtual void ReleaseSignalRecords(std::vector<S_SignalRecord>& records, int count);

    // The full folder path of the measurement a GUI names; raises a Poco::Exception with the reason for a
    // name outside the data folder or one that names no measurement folder.
    std::string ResolveMeasurementFolder(const std::string& name);
    // True once the folder's measurement is open (Preview). A failure is answered with why it failed, once
    // the core is back where the open was asked from.
    // An open still reading the stored folder at the bound is answered so, and the GUI is told later when
    // it is open.
    virtual bool OpenMeasurement(const std::string& folder, std::string& error);
    virtual bool CloseMeasurement(std::string& error);
    // The refusal of an open or a close while an open still reads the stored folder.
    std::string StillBeingOpenedRefusal();
    // Whether the open asked for since errorsBefore (GetErrorRequestCount) failed or was left behind by a quit.
    bool HasOpenEnded(uint64_t errorsBefore);
    // Whether a re-evaluation runs, or its start or its stop is in progress.
    bool IsReEvaluationUnderWay();
    // A GUI has no stop of a re-evaluation to send: its quit stops the replay as the operator's stop does, so
    // that the stored files stay as they were, and waits, with a bound, until the core is back where the
    // re-evaluation was asked from. False, with the reason, when it did not get back in time.
    virtual bool StopReEvaluation(std::string& error);
    // The quit of a core whose data thread is in none of the changes below: Quit, or the opened measurement
    // closed, then Quit. False, with the reason, when the core stays.
    bool QuitSettled(std::string& error);
    // The quit during a re-evaluation, an open or a reload of cfg_zav.xml: settle (the replay stopped, the open or
    // the reload ended), then Quit. A read of the stored folder or of cfg_zav.xml still going on when settling's
    // bound ends is left behind, and the core ends without it. False, with the reason, when the core stays.
    bool QuitOnceSettled(const std::function<bool(std::string&)>& settle, std::string& error);
    // Waits, with the quit's bound, until an open in progress has ended (opened, or failed and back where it was
    // asked from). False, with the reason, when it still reads at the bound.
    bool WaitForOpenToEnd(std::string& error);
    // Waits, with the quit's bound, until a reload of cfg_zav.xml in progress (the return to live work) has ended
    // and the state it belongs to is reached. False, with the reason, when it still reads at the bound.
    bool WaitForReloadToEnd(std::string& error);
    // Waits on the state changes until settled() holds; false when it does not within the quit's bound.
    bool WaitUntilSettled(const std::function<bool()>& settled);

    // Signal data encoding.
    // Key, type and the values of the records first..last that the ring holds, one after the other; the
    // index is the step of the first value (first when there is none). Returns the step after the last one
    // read.
    virtual int GetDataBuffer(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last);
    // Appends the values of the ring's records from..to, stopping before the first one it does not hold;
    // valuesAfter (when given) gets, per record read, the number of values appended so far. Returns the step
    // after the last one read.
    virtual int AppendDataBuffer(zav::protobuf::SignalData& data, S_SignalRecord& record, int from, int to,
                                 std::vector<int>* valuesAfter);
    virtual void GetDataCustom(zav::protobuf::SignalData& data, S_SignalRecord& record);
    virtual void GetDataUnbound(zav::protobuf::SignalData& data, S_SignalRecord& record);
    virtual void GetData(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataYValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataXYValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataXYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataXYZValues(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataXYZArray(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataString(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataBinary(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataLineSegment(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector);
    virtual void GetDataLineSegmentPlots(zav::protobuf::SignalData& data, S_SignalRecord& record,
                                         CDataVector* vector);

    // Calibration descriptions and live values.
    // A segment's entry of the list the data model published after its last load of cfg_zav.xml.
    virtual void FillCalibrationList(const CCalibrationDescription& calibration,
                                     zav::protobuf::SegmentDescription& description);
    virtual void FillSegmentDescription(zav::protobuf::CalibrationCoreStateIdle& state);
    virtual void FillChannelDescriptions(CCalibration& calibration,
                                         zav::protobuf::CalibrationListDescription& description);
    virtual void FillChannelValues(CCalibrationChannelDesc& channel, zav::protobuf::BRXChannelValue& value);
    virtual void FillCalibrationRunning(zav::protobuf::CalibrationCoreStateRunning& state);

    virtual int32_t GetProtobufVersion(RunMode mode);

    // Group reductions of an array of doubles: kind 0 minimum, 1 maximum, 2 mean, other the first value.
    virtual void AppendYValues(zav::protobuf::SignalData& data, int targetCount, const double* values, int valueCount,
                               int kind);
    virtual void AppendXYValues(zav::protobuf::SignalData& data, int targetCount, const double* values,
                                int valueCount, int divisor, int offset, int kind);

    virtual void Log(const std::string& text, int priority);
    virtual void LogWithId(const std::string& text, int priority);
    virtual void LogException(const std::string& text, const Poco::Exception& exception);
    virtual void LogStdException(const std::string& text, const std::string& message);
    virtual void LogUnknownError(const std::string& text);

    // A flag of the server that, once set, ends the connection at its next poll, so that stopping the
    // server never waits for a GUI that stays connected.
    void SetServerStopFlag(std::shared_ptr<const std::atomic<bool>> stopFlag) { m_serverStopFlag = std::move(stopFlag); }
    // The clock by which the connection tells that its GUI is idle; the system clock unless a test hands another.
    void SetIdleClock(CClock& clock) { m_guiIdleness = CGuiIdleness(clock); }

    int GetConnectionNumber() const { return m_connectionNumber; }

protected:
    // The notification list of the status replies: every notification queued since this connection
    // last asked, each once, in queue order.
    void AppendNotifications(google::protobuf::RepeatedPtrField<zav::protobuf::MessageFromCore>& messages);
    void OpenNotificationReader();
    void CloseNotificationReader();
    // The n values of a record's signal, each converted from the handler's value type to a double; n NaN where
    // the record holds no value of the signal.
    static void ReadValues(const S_SignalRecord& record, const CDataVector& vector, std::vector<double>& values);
    // Sets the index to the record of the first value among the records from..next-1 read (a record may give
    // none: an event not placed yet); returns next.
    static int IndexFirstValued(zav::protobuf::SignalData& data, int from, int next,
                                const std::vector<int>& valuesAfter);
    // The aggregate of a group: kind 0 minimum, 1 maximum, 2 mean, any other the first value.
    static double Aggregate(const double* values, int count, int kind);
    void SendStateCommandReply(SystemState state);
    // Whether the message is one of the replies kept for the next request.
    bool IsHeldReply(const google::protobuf::Message& message) const;

    // One reusable instance of each incoming message.
    zav::protobuf::CommandHWUp m_commandHWUp;
    zav::protobuf::CommandHWStandby m_commandHWStandby;
    zav::protobuf::CommandStartMeasurement m_commandStartMeasurement;
    zav::protobuf::CommandReEvaluate m_commandReEvaluate;
    zav::protobuf::CommandPauseMeasurement m_commandPauseMeasurement;
    zav::protobuf::CommandStopMeasurement m_commandStopMeasurement;
    zav::protobuf::CommandRewrite m_commandRewrite;
    zav::protobuf::CommandGetReadyToQuit m_commandGetReadyToQuit;
    zav::protobuf::CustomCommand m_customCommand;
    zav::protobuf::CommandInsertTrackEvents m_commandInsertTrackEvents;
    zav::protobuf::CommandSetRequestedSignals m_commandSetRequestedSignals;
    zav::protobuf::CommandRespond m_commandRespond;
    zav::protobuf::CommandQuit m_commandQuit;
    zav::protobuf::RequestSignalData m_requestSignalData;
    zav::protobuf::RequestNewSignalData m_requestNewSignalData;
    zav::protobuf::RequestBufferedSignalRanges m_requestBufferedSignalRanges;
    zav::protobuf::RequestStatus m_requestStatus;
    zav::protobuf::Ident m_ident;
    zav::protobuf::RequestCustomData m_requestCustomData;
    zav::protobuf::RequestOfflineState m_requestOfflineState;
    zav::protobuf::CommandOpenMeasurement m_commandOpenMeasurement;
    zav::protobuf::CommandSetUserInfo m_commandSetUserInfo;
    zav::protobuf::RequestMeasurementInfo m_requestMeasurementInfo;
    zav::protobuf::CommandStartCalibration m_commandStartCalibration;
    zav::protobuf::CommandStopCalibration m_commandStopCalibration;
    zav::protobuf::SetKQCommand m_setKQCommand;
    zav::protobuf::ComputeKCommand m_computeKCommand;
    zav::protobuf::ComputeQCommand m_computeQCommand;
    zav::protobuf::CommandSaveCfgZav m_commandSaveCfgZav;
    zav::protobuf::RequestCalibrationStatus m_requestCalibrationStatus;

    CDataModel* m_dataModel = nullptr;
    S_SignalTable m_requestedSignals;
    S_SignalTable m_bufferedRanges;
    int m_connectionNumber = 0;
    // This connection's reader of the notification queue, -1 while none is open.
    int m_notificationReader = -1;
    Poco::Logger& m_logger;
    CMessageFrameReader m_inBuffer;
    // Holds the largest frame sent since it was last given back, grown twofold at a time and never beyond the
    // outgoing limit. After a frame larger than kRestOutBufferBytes it is given back once the GUI is idle; while
    // the frames stay smaller it is kept.
    COutgoingFrameBuffer m_outBuffer;
    // The largest reply sent since the memory was last given back; 0 when none larger than kRestOutBufferBytes.
    std::size_t m_largestHeldReplyBytes = 0;
    // The replies that may carry millions of values, each filled in the room of the one before it.
    CHeldReply<zav::protobuf::ResponseSignalData> m_signalDataReply;
    CHeldReply<zav::protobuf::ResponseNewSignalData> m_newSignalDataReply;
    CHeldReply<zav::protobuf::ResponseCustomData> m_customDataReply;
    std::atomic<bool> m_running{true};
    int m_receivedCount = 0;
    bool m_measurementReported = false;
    // Set by the first send that fails: nothing more is sent or handled on this connection.
    bool m_sendFailed = false;
    // Since when the GUI has asked nothing: the room above goes back once it is idle.
    CGuiIdleness m_guiIdleness;
    // Bounded while a reply of signal values is built: the values of each step are taken while they fit.
    CReplyRoom m_replyRoom;
    // The values of the step being encoded, copied out of its ring while the step was held.
    CHeldValueCopy m_valueCopy;

private:
    struct S_Dispatch;
    static const S_Dispatch* FindDispatch(int code);
    void ReceiveAndDispatch();
    void DispatchBufferedFrames();
    bool IsServerStopping() const { return m_serverStopFlag != nullptr && m_serverStopFlag->load(); }
    // The core reached Quit or the server stops: the connection ends without handling anything more.
    bool IsEndOfService();
    // Waits, with a bound, while the core returns from an error to the state it returns to (HW standby, or
    // HW up in a measurement core); an error that stays, ErrorFatal or Quit end the wait at once.
    void WaitUntilBackFromError();
    bool IsOnTheWayBackFromError();
    // The description of one calibration, from the copy made when it was set up.
    static void DescribeCalibration(const CCalibrationDescription& calibration,
                                    zav::protobuf::CalibrationListDescription& description);

    std::shared_ptr<const std::atomic<bool>> m_serverStopFlag;
    static std::atomic<int> s_connectionCounter;
};
