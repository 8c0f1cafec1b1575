// The trolley's GUI connection, the one the GUI server creates for every accepted socket. It supplies what
// the generic connection leaves empty: the state tests that choose the reported core state, the trolley's
// custom-data keys, the user and line information, the description of an opened measurement, the notes
// commands, the track events typed in the GUI and the whole signal-data service.
#pragma once

#include "UIThread.h"
#include "core/DataVectorBufferState.h"
#include "model/DeviceBacklog.h"
#include "model/OpenedMeasurementAccess.h"

#include <Poco/Exception.h>

#include <optional>

class CTVKDataModel;

class CTVKUIThread : public CUIThread {
public:
    // A new-data poll that takes this long or longer is logged.
    static constexpr int kSlowPollMs = 200;
    // The GUI's names of the main domain and of its events.
    static constexpr const char* kMainDomainName = "TVK";
    static constexpr const char* kEventsSignal = "Events";

    CTVKUIThread(const Poco::Net::StreamSocket& socket, CDataModel* dataModel);

    void ProcessCommandInsertTrackEvents() override;
    void FillCoreStateReEvaluating(zav::protobuf::CoreStateReEvaluating& state) override;
    void SetRequestedSignals(const zav::protobuf::CommandSetRequestedSignals& command,
                             zav::protobuf::ResponseSetRequestedSignals& response) override;
    void ResponseNewSignalData(zav::protobuf::ResponseNewSignalData& response) override;
    bool ResponseBufferedSignalDataRange(const zav::protobuf::RequestBufferedSignalRanges& request,
                                         zav::protobuf::ResponseBufferedSignalDataRanges& response) override;
    void ResponseSignalData(const zav::protobuf::RequestSignalData& request,
                            zav::protobuf::ResponseSignalData& response) override;
    void FillLocalControlFlag(zav::protobuf::ResponseStatus& response) override;
    void FillMeasurementInfo(zav::protobuf::ResponseMeasurementInfo& response) override;
    // The custom data, the event lists among them of one measurement (see WriteEventList).
    void FillCustomData(zav::protobuf::ResponseCustomData& response,
                        const zav::protobuf::RequestCustomData& request) override;

    bool IsHwStandByState(const SystemState& state) override { return state == SystemState::HwStandBy; }
    bool IsHwStartState(const SystemState& state) override { return state == SystemState::HwStart; }
    bool IsHwStopState(const SystemState& state) override { return state == SystemState::HWStop; }
    bool IsHwUpState(const SystemState& state) override { return state == SystemState::Idle; }
    bool IsStartState(const SystemState& state) override { return state == SystemState::Start; }
    bool IsMeasureState(const SystemState& state) override { return state == SystemState::Measure; }
    bool IsPauseState(const SystemState& state) override { return state == SystemState::Pause; }
    bool IsStopState(const SystemState& state) override { return state == SystemState::Stop; }
    bool IsIdleAfterRunState(const SystemState& state) override
    {
        return state == SystemState::Idle && m_measurementReported;
    }
    bool IsIdleState(const SystemState& state) override { return state == SystemState::Idle; }
    bool IsInitState(const SystemState& state) override { return state == SystemState::Init; }
    bool IsReEvaluatingState(const SystemState& state) override;
    bool IsOfflineState(const SystemState& state) override;
    bool IsUserResponseState(const SystemState& state) override { return state == SystemState::UserResponse; }
    bool IsCalibrationIdleState(const SystemState& state) override { return state == SystemState::HwStandBy; }
    bool IsCalibrationRunningState(const SystemState& state) override { return state == SystemState::Measure; }
    bool IsCalibrationStartingState(const SystemState& state) override;
    bool IsCalibrationStoppingState(const SystemState& state) override;

    // The trolley's custom data; besides the model's values, "ProcessingBacklog": how far the data thread is
    // behind each device, with the most since this connection asked last (CDeviceBacklog::Text).
    void ProcessMetaData(const std::string& key, std::string& value) override;
    // The custom data "events": every event of the model's event buffer, as events_eval.xml holds them. Written
    // under the hold FillCustomData keeps for its whole reply.
    virtual std::string WriteEventList();
    // Whether the notes have a measurement to go to: one opened (Preview) or running.
    bool IsMeasurementOpenOrRunning();
    std::string SetUserInfo(const zav::protobuf::UserInfo& userInfo) override;
    std::string CheckUserInfo(const zav::protobuf::UserInfo& userInfo) override;
    void FillDescription(zav::protobuf::UserInfo& userInfo, const CSystemDescription& described) override;
    std::string ExecuteCustomCommand(const std::string& commandId) override;
    bool HasMeasurementStopTime() override;

    void GetDataCustom(zav::protobuf::SignalData& data, S_SignalRecord& record) override;
    void GetDataXYPlots(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector) override;
    void GetDataString(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector) override;
    void GetDataBinary(zav::protobuf::SignalData& data, S_SignalRecord& record, CDataVector* vector) override;

    // Fills one SignalData from record index of the table; first and last -1 mean "what is new".
    virtual void GetSignalData(zav::protobuf::SignalData& data, S_SignalTable& table, int index, int first, int last,
                               bool advance);
    // Binds a key into the record at index of the table; true when it binds.
    virtual bool BindRequestedSignal(const zav::protobuf::SignalKey& key, int32_t maximum, S_SignalTable& table,
                                     int index, bool customAllowed);
    // The first bound record whose signal and domain equal the key's, else -1.
    virtual int FindSignalRecord(const zav::protobuf::SignalKey& key, const S_SignalTable& table, int count);
    // Per group of consecutive profile points, the point with the smallest compare value.
    virtual void ResamplePrfTube(zav::protobuf::SignalData& data, int groupCount, const double* xyValues,
                                 int xyCount, const double* compareValues, int compareCount);
    // Loads records first to last of the opened measurement into the domain's buffer, the values of the signal
    // of that handler index alone (the whole records for an index below 0); nothing for another buffer (the
    // events, which the open loaded whole).
    virtual void PrepareOfflineData(const std::string& domain, CDataVectorBuffer* buffer, int first, int last,
                                    int handlerIndex = -1);
    virtual int GetDomainSampleCount(const std::string& domain);
    // The range of the signal's valid values that the ring still holds; both -1 when none.
    static S_ValidRange HeldRange(const S_SignalRecord& record);

protected:
    // The opened measurement held from the first signal of a reply to its last: every signal of one reply comes
    // from the measurement open as the reply began (or from none), whatever another connection opens or closes
    // meanwhile. Alone where the reply loads stored steps, beside the other readers otherwise (CReading). A read
    // within a reply that holds it already shares the reply's hold.
    class CReplyReading {
    public:
        explicit CReplyReading(CTVKUIThread& connection);
        ~CReplyReading();
        CReplyReading(const CReplyReading&) = delete;
        CReplyReading& operator=(const CReplyReading&) = delete;
        // Stored steps may be loaded into the rings for this reply: an opened measurement's state, held alone.
        bool MayLoad() const { return m_connection.m_replyReading->MayLoad(); }

    private:
        CTVKUIThread& m_connection;
        bool m_outermost;
    };

    int FindDomainIndex(const std::string& domain) const;
    // Whether the buffer is the step ring of the named domain (into which an opened measurement is loaded).
    bool IsStepRing(const std::string& domain, const CDataVectorBuffer* buffer) const;
    // The steps first..last of an opened measurement, loaded and encoded a ring's worth at a time.
    void GetStoredRange(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last);
    void PrepareStoredRecords(const S_SignalRecord& record, int first, int last);
    int EncodeRecords(zav::protobuf::SignalData& data, S_SignalRecord& record, int first, int last);
    // The entry of a range whose values could not be served: its key and type, first as its index, no values.
    void AnswerWithoutValues(zav::protobuf::SignalData& data, S_SignalRecord& record, int first);
    // Tells the operator (notification and log) that the stored values of the range asked for cannot be read,
    // naming the file and the system's reason as the failure does.
    void TellUnreadValues(const S_SignalRecord& record, int first, int last, const Poco::Exception& failure);
    // The trolley data model behind the hub; null when the model is not the trolley's.
    CTVKDataModel* GetTrolleyModel() const;
    void LogBinding(int index, const zav::protobuf::SignalKey& key, bool bound, const S_SignalRecord* record);
    // The signal infos of the listed domains' signals, each bound into the buffered-range table; their sample
    // counts are those of the stored measurement open, none without one.
    void AddSignalInfos(zav::protobuf::ResponseMeasurementInfo& response, bool storedOpen);
    // The events of the main domain, as a GUI names them ("TVK"/"Events"), with the number of the event buffer's
    // indices, bound into the buffered-range table like the signals.
    void AddEventsInfo(zav::protobuf::ResponseMeasurementInfo& response);
    int64_t BuildDateMs(const class CSWVersion& version);
    // Stores the GUI's settings in the configuration; the SingleLine value where the settings carry one.
    std::optional<int> StoreUserInfo(const zav::protobuf::UserInfo& userInfo);

private:
    // How much of the data thread's backlog this connection has been told ("ProcessingBacklog").
    CDeviceBacklog::Seen m_backlogSeen;
    // The hold of the signal reply being built (CReplyReading); empty between replies.
    std::optional<COpenedMeasurementAccess::CReading> m_replyReading;
};
