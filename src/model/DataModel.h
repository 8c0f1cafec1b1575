// The hub of the measurement core. One instance per process (the trolley's subclass) owns the description
// of the measurement — devices, channels, signals, named values, segments with their processing domains,
// the configuration record — together with the system state machine, the distance keeper, the
// notification queue for the GUI, the limit table and the re-processing selection. Every thread,
// resampler, module, saver and GUI connection reaches these through its operations.
//
// The operations call each other virtually, so the subclass's overrides always take part.
#pragma once

#include "CalibrationDescription.h"
#include "ComposedCfgZav.h"
#include "Configuration.h"
#include "DataModelAccess.h"
#include "CardSamplePositions.h"
#include "CommandSamples.h"
#include "DeviceBacklog.h"
#include "LostDeviceRecords.h"
#include "NumericValue.h"
#include "OpenCompletion.h"
#include "OpenedMeasurementAccess.h"
#include "PendingUserResponse.h"
#include "ReProcessSet.h"
#include "VariableList.h"
#include "ZAVNotification.h"
#include "ZAVNotificationQueue.h"

#include "core/ObjectCollection.h"
#include "core/RunMode.h"
#include "core/SystemState.h"
#include "core/SystemStateCode.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/FolderIdentity.h"
#include "datafiles/ReachedFolder.h"
#include "datafiles/RunFolder.h"
#include "datafiles/StagedFileSet.h"
#include "datafiles/StoredFolderView.h"

#include <Poco/AutoPtr.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CArchiveManager;
class CCalibration;
class CChannel;
class CLoadedChannelSettings;
class CDataEvent;
class CDataVectorBuffer;
class CDevice;
class CDistance;
class CDomainBase;
class CEventProcessor;
class CLimits;
class CSegment;
class CSignal;

class CDataModel : public CDataModelAccess {
public:
    static const int kVariableCapacity = 100;
    static const int kObserverCapacity = 10;
    // What the operator reads of a failed stop.
    static constexpr const char* kStopErrorText = "Error during stop of measurement!";

    CDataModel();
    ~CDataModel() override;
    CDataModel(const CDataModel&) = delete;
    CDataModel& operator=(const CDataModel&) = delete;

    // Set-up.
    virtual void Init();

    // Life cycle, driven by the data thread as the system state changes.
    virtual void Start();
    virtual void Stop();
    virtual bool Process();
    // Whether a domain has records to make from what the devices delivered to the run so far.
    virtual bool IsProcessingBehind();
    virtual void Pause();
    virtual void Resume();
    virtual void Rewrite();
    virtual void SetIdle() {}
    virtual void Open();
    virtual void Close();
    virtual void ReProcess(const std::string& name, int32_t first, int32_t second, CReProcessRequest* request);
    virtual void ReProcessData() {}

    // Re-processing selection.
    virtual bool IsReProcessBusy() const;
    virtual std::string GetReProcessName() const;
    virtual int32_t GetReProcessType() const;
    virtual std::string GetReProcessMessage() const;
    virtual double GetReProcessProgress() const;

    // Calibration object of the calibration core. CreateCalibration makes the calibration of the segment
    // and only then replaces the current one (an unknown segment throws and replaces nothing); the GUI
    // connections replace it only as part of the request that starts a run, when no run uses it.
    // GetCalibration serves the run that uses it; ShareCalibration serves a GUI connection, which keeps the
    // calibration alive while it reads it even when another connection replaces it meanwhile.
    virtual bool CreateCalibration(const std::string& segmentName);
    virtual CCalibration* GetCalibration() const;
    std::shared_ptr<CCalibration> ShareCalibration() const;
    virtual void DeleteCalibration();
    virtual std::string GetCalibrationSegment() const;
    virtual std::string GetCalibrationName() const;
    // The calibration each segment's configuration names, as the calibration core's GUIs list them while no
    // calibration runs. Taken whole by the thread that loads cfg_zav.xml, after each load (and at Init, for a
    // model whose configuration is not loaded yet), and published in one step: a GUI reads the configuration
    // before a reload or after it, and the reload never waits for a GUI.
    void PublishSegmentCalibrations();
    std::shared_ptr<const CSegmentCalibrations> ShareSegmentCalibrations() const;

    // Operator questions; the model owns a request from the moment SetUserResponse accepts it. A GUI's answer
    // takes the waiting request (TakeUserResponse) and owns it from then on: a question is answered once.
    virtual bool SetUserResponse(CUserResponse* request);
    virtual bool HasUserResponse() const;
    virtual std::string GetUserResponseName() const;
    virtual std::string GetUserResponseText() const;
    virtual std::unique_ptr<CUserResponse> TakeUserResponse(bool& answeredAlready);
    virtual void DeleteUserResponse();

    // Stored measurements.
    virtual void LoadDomain(int domainIndex, int recordIndex);
    // LoadDomain of the values of one signal, named by its handler index in the domain buffer's state.
    virtual void LoadDomainSignal(int domainIndex, int recordIndex, int handlerIndex);
    virtual int GetDomainRecordCount(int domainIndex);

    // cfg_zav.xml and header.xml. The load of cfg_zav.xml applies the file as one step with respect to every
    // replacement of it (ReplaceCfgZavWith): it reads the file without holding a lock, and reads it again when a
    // replacement put another file in place meanwhile. Every load reads its file before it takes the model's
    // lock, so that a slow disk holds up no state request.
    virtual bool LoadCfgZav();
    // Whether a load of cfg_zav.xml is under way (the return to live work, at a stop): a read that changes no
    // file, which a quit need not wait for beyond its bound. Takes no lock.
    bool IsLoadingCfgZav() const;
    virtual bool LoadHeaderXml(const std::string& path);
    // A stored header.xml whose whole content readWhole gives (read through the stored folder held, raising as
    // DataFile::ReadWhole does); path names it in messages.
    bool LoadStoredHeaderXml(const std::string& path, const std::function<std::string()>& readWhole);
    virtual bool LoadCfg(const std::string& path, const std::string& rootName, const std::string& fileName);
    // The path of the file (cfg_zav.xml or a stored header.xml) whose load was applied last: the one that gave the
    // channels the calibration they convert with. Empty before any load.
    std::string GetAppliedCfgPath() const;
    // Loads the cfg_zav.xml at candidatePath in a fresh model of this model's kind, once for every run mode
    // whose core reads the file that the candidate is to become (targetPath), so that a file the core wrote
    // is known to load before it replaces the old one, and to give each channel of meant the k and q meant. A
    // refusal raises ZavCfgException with the loader's reason, or the channel whose pair differs, and the mode.
    void CheckCfgZavLoads(const std::string& candidatePath, const std::string& targetPath,
                          const std::vector<S_ChannelKQ>& meant = {});
    // Puts the text in place as the cfg_zav.xml at targetPath: written new beside the file it names (a link
    // inside the data folder is kept, one leading out of it refused), on disk, loaded back by CheckCfgZavLoads,
    // and only then renamed over it, keeping its mode and owner; saves of one file are served one after the
    // other. A refusal by the loader raises ZavCfgException; any other failure ZavRuntimeException
    // "Cannot save '<target>'!" with the cause. Either leaves the old file as it was and no staged file.
    void ReplaceCfgZav(const std::string& targetPath, const std::string& text);
    // ReplaceCfgZav of the text that compose returns, which the check also loads for the k and q it means to
    // give (S_ComposedCfgZav::meant), composed and put in place as one step with respect to the
    // load of cfg_zav.xml: a save that writes the channels' k and q never meets a load that read the file
    // before the save put it in place and applies it after the save read the channels, so the file and the
    // channels end with the same coefficients whichever comes first. compose runs once the other saves of the
    // file let this one go, so that a save queued behind another keeps one bound for its whole wait and keeps
    // no load out meanwhile. What compose raises passes unchanged. onPlaced, when given, runs once the file is in
    // place, still as part of that one step: what it gives the model, no load that read the file before
    // overwrites.
    void ReplaceCfgZavWith(const std::string& targetPath, const std::function<S_ComposedCfgZav()>& compose,
                           const std::function<void()>& onPlaced = nullptr);
    // An empty model of this model's kind, not yet initialised; null for a kind that cannot be built anew,
    // whose check then reads the file as XML only.
    virtual std::unique_ptr<CDataModel> CreateBlank() const;
    virtual std::string CreateHeaderXml();
    virtual void Reset();

    // System state.
    virtual int RegisterStateObserver(const std::string& name);
    virtual bool SetObserverState(int index, SystemState state);
    virtual bool ChangeState(SystemState state);
    // A state request that carries the change it needs (see CSystemState::ChangeCarrying): nothing changes
    // unless the request is accepted.
    virtual bool ChangeStateCarrying(SystemState state, const std::function<void()>& applyOnAccept);
    virtual SystemState GetObserverState(const std::string& name) const;
    virtual SystemState GetObserverStateByIndex(int index) const;
    virtual SystemState GetState();
    virtual SystemState GetRequestedState();
    virtual bool IsObserverInState(const std::string& name, SystemState state) const;
    virtual bool IsObserverInStateByIndex(int index, SystemState state) const;
    virtual bool IsState(SystemState state);
    virtual bool WaitForState(SystemState state, int timeoutMs);
    // WaitForState for the state a request asked for, given the count of error requests taken before that
    // request (GetErrorRequestCount): an error requested since ends the wait, also one that passed before
    // the wait began.
    virtual bool WaitForRequestedState(SystemState state, int timeoutMs, uint64_t errorsBeforeRequest);
    // What a thread waits on for the next change of the system state (CChangeSignal).
    const CChangeSignal& GetStateChangeSignal() const { return SystemStateMachine.GetChangeSignal(); }
    // Wakes every thread waiting for the system state, so that it looks again at what it waits for.
    void WakeStateWaiters() { SystemStateMachine.WakeWaiters(); }

    // How long a quit (the GUI's, or a stop signal's) waits for the data thread's read of a stored measurement.
    // An open and a re-evaluation's start read the stored folder before the state machine takes a quit, which a
    // slow or hung disk may hold for minutes; the read changes no stored file, so the core may end without it. A
    // reload of cfg_zav.xml (the return to live work) is waited for as long, for the same reason.
    static constexpr int kQuitWaitForStoredReadMs = 20000;
    // Whether the data thread is asked to read a stored measurement before it takes another state: an open
    // (Preview asked for and not yet taken) or a re-evaluation's start. Takes no lock of the model, which the
    // read may hold for as long as the disk takes.
    bool IsReadingStoredMeasurement();
    // A quit that waited for that read, or for a reload of cfg_zav.xml, in vain (who: the one that quits, for the
    // log): the supervision thread ends the core without waiting for the data thread that still reads.
    void RequestQuitLeavingStoredRead(const std::string& who);
    bool IsQuitLeavingStoredReadRequested() const { return m_quitLeavingStoredRead.load(); }

    virtual bool SetMeasurementMode(int32_t mode);
    virtual int32_t GetMeasurementMode() const;
    // Why a measurement in the given mode cannot start with the configuration loaded (what it lacks and how to
    // add it); empty when it can. Asked while the start is being accepted.
    virtual std::string WhyMeasurementModeCannotStart(int32_t mode);

    // Distance and kilometrage.
    virtual void SetDistance(double distance);
    virtual double GetDistance() const;
    virtual double GetKilometrage() const;
    virtual void SetDistanceSample(int index, double value);
    virtual int GetDistanceSampleIndex() const;
    virtual double GetDistanceSampleValue() const;
    virtual double GetKmAtSample() const;

    virtual void SetBatteryStatus(int32_t status, double level);
    virtual int32_t GetBatteryStatus() const;
    virtual double GetBatteryLevel() const;
    virtual void SetRunMode(RunMode mode);
    virtual RunMode GetRunMode() const;
    virtual void SetRootDir(const std::string& root);
    virtual std::string GetRootDir() const;
    virtual bool IsReturnState();
    SystemState GetReturnState() const;
    uint64_t GetErrorRequestCount() const;
    virtual bool IsIdle();
    virtual bool IsMeasuring();
    virtual bool IsRecalculating();
    virtual bool IsPreviewing();
    virtual bool IsCalibrating();
    virtual void ChangeMode(SystemState) {}

    // State timestamps; a stamp never set reads 1970-01-01 00:00:00.
    virtual Poco::LocalDateTime GetCoreBootingTime() const;
    virtual Poco::LocalDateTime GetHwStandByTime() const;
    virtual Poco::LocalDateTime GetHwStartingTime() const;
    virtual Poco::LocalDateTime GetHwStoppingTime() const;
    virtual Poco::LocalDateTime GetHwUpTime() const;
    virtual Poco::LocalDateTime GetIdleTime() const;
    virtual Poco::LocalDateTime GetStartTime() const;
    virtual Poco::LocalDateTime GetStopTime() const;
    virtual Poco::LocalDateTime GetUserResponseTime() const;

    // Folders and files of the current measurement.
    virtual void SetMeasurementDir(const std::string& dir);
    // Throws, as SetMeasurementDir does, for a folder that SetMeasurementDir would refuse; changes nothing.
    void CheckMeasurementDir(const std::string& dir) const;
    // The folder of the stored measurement that a request names (MeasurementPath::Resolve's forms), known to
    // lie inside the data folder and to hold a measurement; raises, naming what is missing, before anything
    // changes.
    std::string FindStoredMeasurement(const std::string& name) const;
    virtual std::string GetMeasurementName();
    virtual std::string GetMeasurementPath();
    // The opened stored measurement, as the data thread and the GUI connections take turns on it.
    COpenedMeasurementAccess& OpenedMeasurement() { return m_openedMeasurement; }
    // Whether a GUI's open was answered before the data thread completed it.
    COpenCompletion& OpenCompletion() { return m_openCompletion; }
    // Creates the folder of the measurement that is being started and returns its path (GetMeasurementPath).
    // A name made from the start second is taken only when its folder could be created anew; when a folder
    // of that name exists, the next free name "<name>_2", "<name>_3", ... is taken and kept. An explicit
    // measurement folder, and the folder this run has created already, may exist. A folder found in the new one's
    // place when it is opened is not the run's: the start is refused (Poco::FileException) and it is left as it is.
    virtual std::string CreateMeasurementFolder();
    // Removes, with all it holds, the measurement folder that this run's CreateMeasurementFolder made, when it
    // made one: a start that failed leaves nothing an evaluation could open. A folder that existed before the
    // run is never touched, nor one that is no longer the folder the run made (ReachRunFolder). A failure to
    // remove is logged and told to the operator, not raised.
    virtual void RemoveFolderOfFailedStart();
    // The folder of this run (the one CreateMeasurementFolder made or opened), reached from the data folder as
    // the operator set it up when the run began (a link to another disk followed) one name at a time without
    // following a link on the way (CReachedFolder), and required to be the very folder the run wrote into:
    // renamed away and replaced, or reached through a link swapped in for data/ since, it is refused. Raises
    // Poco::FileException naming where and why.
    CReachedFolder ReachRunFolder(const std::string& folder) const;
    // The folder of a stored measurement, reached from the data folder as the operator set it up now (a link
    // followed) one name at a time without following a link on the way (the measurement folder itself may be
    // one, CReachedFolder), required to be the folder its path leads to, and held open: what a rewrite or a
    // settling does there goes through it, whatever the path leads to later. Raises Poco::FileException
    // naming where and why.
    std::shared_ptr<const CRunFolder> ReachStoredFolder(const std::string& folder) const;
    // Whether this run made or opened a measurement folder (a start can fail before it does).
    bool RunHasAFolder() const;
    // The run's start failed: its stop archives nothing (no file of it is whole, and its folder is removed).
    // The next Start clears it.
    void MarkStartFailed() { m_startFailed = true; }
    bool HasStartFailed() const { return m_startFailed; }
    // The folder this live run made, held open for its files until the run's stop; null before it made one, after
    // the stop, and for a folder chosen explicitly (a stored measurement processed again), whose files are staged
    // through the stored folder the replay holds (GetStagedFiles).
    std::shared_ptr<const CRunFolder> GetRunFolder() const;
    // The data folder's path without its trailing separator.
    std::string DataFolderPath() const;
    virtual std::string GetDataDir() const;
    virtual std::string GetLibDir() const;
    virtual std::string GetTempDir() const;
    virtual std::string GetModeDataDir() const;
    virtual std::string GetCfgZavPath() const;
    virtual std::string GetHeaderPath();

    // Notifications for the GUI.
    virtual void AddExceptionNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                          const std::string& detail, const Poco::Exception& exception);
    virtual void AddExceptionNotification(const std::string& text, int32_t type, const std::string& detail,
                                          const Poco::Exception& exception);
    virtual void AddNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                 const std::string& detail, const std::string& technicalDetail);
    virtual void AddNotification(const std::string& text, int32_t type, const std::string& detail,
                                 const std::string& technicalDetail);
    virtual void PushNotification(CZAVNotification* notification);
    virtual Poco::AutoPtr<CZAVNotification> GetNotification(int index) const;
    virtual int FindLastExceptionNotification() const;
    virtual int GetNotificationCount() const;
    virtual void ClearNotifications();
    // Each GUI connection reads the queue through a reader of its own (see CZAVNotificationQueue).
    int OpenNotificationReader();
    CZAVNotificationQueue::Notifications ReadNotifications(int reader);
    void CloseNotificationReader(int reader);

    // Lookups.
    CSignal* FindSignal(const std::string& symbol) override;
    virtual CDomainBase* FindDomainOfSignal(const CSignal* signal);
    virtual CDomainBase* FindDomainBySignalName(const std::string& symbol);
    virtual CSegment* GetSegmentOfSignal(const CSignal* signal);
    virtual CSegment* GetSegmentBySignalName(const std::string& symbol);
    virtual bool IsSignalInSegment(const CSignal* signal, const CSegment* segment);
    virtual int32_t GetSignalOrientation(const std::string& symbol);

    // Constants and variables.
    virtual void SetConstant(const std::string& name, double value, const std::string& units, int32_t kind);
    virtual void SetConstant(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    virtual void SetVariable(const std::string& name, double value, const std::string& units, int32_t kind);
    virtual void SetVariable(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    virtual void SetVariableValue(const std::string& name, double value, const std::string& units);
    virtual void SetVariableValue(const std::string& name, double value);
    virtual void SetVariableValue(const std::string& name, const std::string& value, const std::string& units);
    virtual void SetVariableValue(const std::string& name, const std::string& value);
    virtual std::string GetVariableText(const std::string& name);
    virtual std::string GetVariableText(const std::string& name, const std::string& defaultValue);
    virtual double GetVariableDouble(const std::string& name);
    virtual double GetVariableDouble(const std::string& name, double defaultValue);
    // A value of the core's list of values read as numbers, read by its name as GetVariableDouble reads it.
    double GetNumericValue(NumericValue value);
    double GetNumericValue(NumericValue value, double defaultValue);
    CVariableList& GetVariableList() override { return Variables; }

    // Plain files.
    virtual std::string LoadFile(const std::string& path);
    virtual void SaveFile(const std::string& path, const std::string& text);
    virtual void BackupFile(const std::string& source, const std::string& destination);

    // Events.
    virtual void InitEventHandling();
    virtual bool ParseEvent(const std::string&) { return false; }
    // Parses event XML text into the event; the hub has no event factory of its own and parses nothing
    // (the trolley's model lets its factory parse).
    virtual bool ParseEvent(const std::string& text, CDataEvent* event)
    {
        (void)text;
        (void)event;
        return false;
    }
    virtual std::string CreateEventsXmlHeader() const;
    virtual std::string WriteEventsEvalXml();
    // The same list while each event's text is granted room (its index in the event buffer and its bytes): the
    // first event refused ends the list, which then holds the events before it, and no file is written.
    std::string WriteEventsEvalXml(const std::function<bool(int index, std::size_t bytes)>& takeRoom);
    virtual void ResetRunData();
    virtual void ResetEventBuffer();

    virtual int64_t SetIrcCount(int64_t count);
    virtual int64_t GetIrcCount() const;
    virtual void SetLogger(Poco::Logger* logger);
    virtual Poco::Logger& GetLogger();
    virtual void LogException(const std::string& text, const Poco::Exception& exception);
    void TellStopFailure(const std::string& place, const std::exception_ptr& failure) override;
    virtual void SetEventBuffer(CDataVectorBuffer* buffer);
    virtual CDataVectorBuffer* GetEventBuffer() const;

    // The files a replay writes beside the stored ones of the measurement; every saver of the run stages
    // into this one set, which replaces the stored files as a whole when the run stops. It holds the stored
    // folder from the replay's start (the trolley model's Start reaches it) to the end of its stop.
    CStagedFileSet& GetStagedFiles() { return m_stagedFiles; }
    // Where the files of the stored measurement opened last are read from, as settling its folder found it
    // (the savers' PathToWrite has its counterpart in what the loaders read through this view).
    void SetStoredFolderView(const CStoredFolderView& view);
    // Closes the stored folder that the view reads through, once nothing of it is read any longer.
    void LetGoOfStoredFolder();
    CStoredFolderView GetStoredFolderView() const;
    // What the read of the stored measurement being opened has changed in its folder (its settle), told by a
    // quit that ends the core without that read.
    void SetStoredReadChanges(const std::string& changes);
    std::string GetStoredReadChanges() const;

    // Archives of a finished measurement.
    virtual CArchiveManager* CreateArchiveManager();
    virtual std::string GetArchiveGroupList();
    virtual void ListArchiveFiles(CArchiveManager* manager);
    // The archives whose names a run's stop may write under the loaded configuration: those the signals' archive
    // lists name, and the system's own of every file, whatever ArchiveAll says now (a core that ran with another
    // ArchiveAll may have left one).
    std::vector<std::string> ArchiveNames() const;

    // Steps of Init and of the life cycle; the subclass overrides the empty ones.
    virtual void InitSoftwareVersion() {}
    virtual void InitDefaultVariables();
    virtual void InitDistance() {}
    virtual void StartDistance();
    virtual void CreateLimits();
    virtual void InitLimits() {}
    virtual bool ApplyConfiguration();
    virtual void StartProcess();
    virtual bool ProcessSegments();
    virtual void PauseSegments();
    virtual void ResumeSegments();
    virtual void RewriteSegments();
    // The segments stop and the measurement is archived; the run data is reset whether or not that failed.
    virtual void StopProcess();
    // ResetRunData while no GUI reads what the run leaves.
    void ResetRunDataAlone();
    virtual void OpenSegments();
    virtual void CloseSegments();
    virtual void LoadDomainImpl(int domainIndex, int recordIndex);
    virtual int GetDomainRecordCountImpl(int domainIndex);
    virtual void SetSoftwareVersion(const std::string&, const std::string&, const std::string&, const std::string&) {}
    virtual void ResetSignalFlags();

    const std::string& GetSystemName() const { return SystemName; }
    const std::string& GetSystemIdentification() const { return SystemIdentification; }
    CDistance& GetDistanceKeeper() { return *Distance; }
    // The device records the data thread lost in this run, and how far it is behind the devices; both start
    // afresh with each run (StartProcess).
    CLostDeviceRecords& LostDeviceRecords() { return m_lostDeviceRecords; }
    CDeviceBacklog& DeviceBacklog() { return m_deviceBacklog; }
    const CDeviceBacklog& DeviceBacklog() const { return m_deviceBacklog; }
    // Where each card sample of the run was taken on the track, as far as the distance resampler examined them;
    // nothing is noted in a run without one (StartProcess).
    CCardSamplePositions& CardSamplePositions() { return m_cardSamplePositions; }
    const CCardSamplePositions& CardSamplePositions() const { return m_cardSamplePositions; }
    // The card samples at which the run's pause, resume and stop were accepted (ChangeState).
    CCommandSamples& CommandSamples() { return m_commandSamples; }
    const CCommandSamples& CommandSamples() const { return m_commandSamples; }
    // A run begins taking the operator's marks and commands, before the card empties its ring for it: the marks
    // and commands of the run before no longer count.
    void BeginRunOfTheCard(const CDataVectorBuffer* card);
    CLimits* GetLimits() const { return Limits; }
    CSystemState& GetSystemState() { return SystemStateMachine; }

    // The message a notification shows for an exception: the innermost nested message, stopping at the
    // first exception whose code is 1 (its own message is the one meant for the operator).
    static std::string MessageForNotification(const Poco::Exception& exception);

    // The description of the measurement; filled by the subclass's Init and by configuration loads.
    CObjectCollection<CDevice> Devices;
    CObjectCollection<CChannel> Channels;
    CObjectCollection<CSignal> Signals;
    CVariableList Variables;
    CObjectCollection<CReProcessConfig> ReProcessConfigs;
    CConfiguration Configuration;
    CObjectCollection<CDomainBase> Domains;
    CObjectCollection<CSegment> Segments;
    CZAVNotificationQueue Notifications;

protected:
    std::string SystemName;
    std::string SystemIdentification;

private:
    // A pause, resume or stop newly accepted is noted with the card sample at which it was accepted (run by the
    // state machine before the new state is visible).
    void NoteCommandSample(SystemState state);
    // The check of a model kind that cannot be built anew: the file is XML with the root of cfg_zav.xml.
    static void CheckCfgZavDocument(const std::string& candidatePath);
    void ResetMembers();
    // The segments stop, the staged files are committed and the measurement is archived.
    void StopAndArchive();
    // The stop failed before its archive: the operator is told that the archive the run makes was not made, and
    // why (the stop's first failure).
    void TellNotArchived(const std::exception_ptr& cause);
    // What a stopped run leaves: nothing of it held open, and its run data reset.
    void EndRun();
    void PublishUserSettings(int32_t kind, bool create);
    void PublishDomainVariables();
    // LoadCfg of the content that readWhole gives.
    bool LoadCfgFrom(const std::string& path, const std::string& rootName, const std::string& fileName,
                     const std::function<std::string()>& readWhole);
    // The load's steps after the read, under the model's lock: the bytes read, or what stopped the read (raised
    // as the loader reports a file it cannot read). started: when the read began.
    bool ApplyCfg(const std::string& path, const std::string& rootName, const std::string& fileName,
                  const std::string& bytes, const std::exception_ptr& readFailure, const Poco::Timestamp& started);
    void ReadConnections(const pugi::xml_node& root, const std::string& context);
    // channels: the load's channel settings, which the segments' used calibration entries add to.
    void ReadSegments(const pugi::xml_node& root, const std::string& context, bool readConstants, bool isCfgZav,
                      CLoadedChannelSettings& channels);
    // Applies every <Channel> of the used calibration entry in document order to the load's setting of its channel,
    // so that of a channel listed more than once the last that gives it a calibration counts.
    void ReadUsedCalibrationChannels(const pugi::xml_node& entry, const std::string& context,
                                     CLoadedChannelSettings& channels);
    // Logs, and tells the operator, each channel that a segment's used calibration entry lists more than once
    // (its name, and the entries' positions among the entry's <Channel> elements), naming its entries and the one
    // that counts, found as the loader applies them and a calibration save writes them (CCfgZavSegmentCalibration).
    // A check's load of a file about to be saved tells nothing.
    void TellChannelsListedTwice(const pugi::xml_node& root, const std::string& context, bool isCfgZav);
    // Raises ZavCfgException naming the first channel of meant whose pair the loaded model does not hold.
    static void RequireMeantPairs(const CDataModel& loaded, const std::vector<S_ChannelKQ>& meant, RunMode mode);
    void ReadAlgorithm(const pugi::xml_node& segmentNode, const std::string& context, bool readConstants);
    void RequireInsideDataFolder(const std::string& dir) const;
    std::string NameFromStartStamp();
    // The start stamp of the moment names no measurement until a start stamps anew (a stored measurement closed).
    void LetStampNameNothing();
    // CreateMeasurementFolder's making (or opening) of the folder; returns its path.
    std::string MakeOrOpenMeasurementFolder();
    // Makes the run's folder of the name in the open data folder, holds it open and records which folders it
    // and the data folder are; false when the name is taken. A folder put in the new one's place before it was
    // opened is refused (CRunFolder::Make) and not recorded. Called with the name lock held.
    bool MakeRunFolder(const CFileDescriptor& dataFolder, const std::string& name);
    // The name of a measurement started at that time: SystemName_yymmddHHMMSS, from the second variant on
    // with "_<variant>" appended.
    std::string StartStampName(const Poco::LocalDateTime& start, int variant) const;
    // Whether an archive that the stop could write for a measurement folder of that name in the data folder is
    // there already (an entry of any kind under its name, as kindOf sees the data folder's entry): with ArchiveAll
    // 0 or more those the signals' archive lists name, with 1 or 2 also the system name's.
    bool ArchiveHoldsName(const std::string& folderName,
                          const std::function<FolderEntry::Kind(const std::string&)>& kindOf) const;
    // The archive names of the signals' archive lists, each once, in order of first mention.
    std::vector<std::string> SignalArchiveNames() const;
    template <typename Call>
    void ForEachSegment(Call call)
    {
        for (int i = 0; i < Segments.count; ++i)
            if (Segments.items[i] != nullptr)
                call(*Segments.items[i]);
    }

    // Set by a GUI connection's open while another connection or the data thread reads it.
    std::string MeasurementDirOf() const;
    mutable std::mutex m_measurementDirMutex;
    std::string MeasurementDir;
    COpenedMeasurementAccess m_openedMeasurement;
    COpenCompletion m_openCompletion;
    CLostDeviceRecords m_lostDeviceRecords;
    CDeviceBacklog m_deviceBacklog;
    CCardSamplePositions m_cardSamplePositions;
    CCommandSamples m_commandSamples;
    CStagedFileSet m_stagedFiles;
    mutable std::mutex m_storedFolderViewMutex;
    CStoredFolderView m_storedFolderView;
    std::string m_storedReadChanges = "the read has changed no stored file";
    Poco::Logger* Logger = nullptr;
    CSystemState SystemStateMachine;
    std::string RootDir;
    int32_t MeasurementMode = 1;
    CEventProcessor* EventProcessor = nullptr;
    CDataVectorBuffer* EventBuffer = nullptr;
    std::unique_ptr<CDistance> Distance;
    std::atomic<double> BatteryLevel{0.0};
    std::atomic<int32_t> BatteryStatus{0};
    std::atomic<int64_t> IrcCount{0};
    CReProcessSet ReProcessSet;
    // Held by the load of cfg_zav.xml while it applies the file it read, and by each replacement of it from its
    // composing to its rename, never by a measurement's work or a read of a load: a load waits for at most the
    // writing of one save, a save for at most the applying of one load.
    std::mutex m_cfgZavMutex;
    // Replacements of cfg_zav.xml, counted under m_cfgZavMutex once each has composed: a load compares the
    // count from before its read with the count when it applies.
    std::atomic<uint64_t> m_cfgZavReplacements{0};
    std::atomic<int> m_cfgZavLoads{0};
    // A model made to check a cfg_zav.xml before a save puts it in place: what its load finds is the save's to
    // answer, not the operator's to be told.
    bool m_checksCfgZav = false;
    // Set by each load as it applies its file; read by the data thread when a run's start finds a channel
    // uncalibrated, which takes no lock a load may hold.
    mutable std::mutex m_appliedCfgPathMutex;
    std::string m_appliedCfgPath;
    mutable std::mutex m_calibrationMutex;
    std::shared_ptr<CCalibration> Calibration;
    mutable std::mutex m_segmentCalibrationsMutex;
    std::shared_ptr<const CSegmentCalibrations> m_segmentCalibrations;
    CLimits* Limits = nullptr;
    CPendingUserResponse m_userResponse;

    // A measurement named after its start second gets a suffix when a folder of that name already exists,
    // so that two starts within one second never share files. The name is fixed once its folder is made.
    mutable std::mutex m_nameMutex;
    Poco::Timestamp m_namedStartStamp{0};
    std::string m_startName;
    bool m_startFolderCreated = false;
    // The stamp named is one a closed measurement left: it names nothing.
    bool m_stampNamesNothing = false;
    // The folder this run created, empty when it made none; what a failed start removes.
    std::string m_runCreatedFolder;
    // Which folder this run's measurement folder is (the one it made or opened first), whatever name leads
    // to it later; none before the run made or opened one.
    std::optional<S_FolderIdentity> m_runFolderIdentity;
    // The data folder as the operator set it up when this run made or opened its folder (a link followed).
    std::optional<S_FolderIdentity> m_runDataFolderIdentity;
    // The folder this run made, held open until its stop.
    std::shared_ptr<const CRunFolder> m_runFolder;
    std::atomic<bool> m_startFailed{false};
    std::atomic<bool> m_quitLeavingStoredRead{false};
};

// The one data model of the process; set by its constructor.
extern CDataModel* CurrentDataModel;
