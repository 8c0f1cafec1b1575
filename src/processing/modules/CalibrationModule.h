// The only module of the calibration chain. For every linearly calibrated channel (value = (raw - q) * k)
// of the segment under calibration that arrives in this module's buffer it keeps a sliding window of the
// newest raw counts, and it executes the operator's calibration commands from the calibration's queue one
// after the other: set k and q, compute k, or compute q so that the window's mean reads a given value. The
// new coefficients go straight into the channel's calibration, so the next records already use them;
// cfg_zav.xml changes only when the operator saves the calibration.
#pragma once

#include "processing/DataModule.h"

#include "core/ObjectCollection.h"
#include "model/CalibrationCommand.h"

#include <cstdint>

class CCalibrationChannelDesc;
class CCalibration;
class CCalibrationModuleChannel;

class CCalibrationModule : public CDataModule {
public:
    static constexpr int32_t kDefaultWindowLength = 100;

    CCalibrationModule();
    ~CCalibrationModule() override;

    // Base reset; no calibration, window length 100, no backup. The current command stays.
    void Reset() override;
    // Takes the data model's current calibration (none raises "CalibrationModule::Start - invalid calibration
    // setting!"), backs up cfg_zav.xml when asked to and builds the channel list.
    void Start() override;
    // Runs the records not yet processed and carries out every command still queued (or tells the operator
    // why it cannot run any more), then deletes the channels.
    void Stop() override;
    void Process() override;

    virtual void SetParams(int32_t windowLength, bool backup);
    // At most one command advances per record (recordIndex, the record counted last): it waits for the record of the
    // card sample before its own, and a compute command until the window is full.
    virtual void ProcessCommand(int recordIndex);
    // One channel per descriptor of this module's buffer.
    virtual bool CreateChannelList();
    virtual void ClearChannels();

    CCalibration* GetCalibration() const { return m_calibration; }
    int GetChannelCount() const { return m_channels.count; }
    CCalibrationModuleChannel* GetChannel(int index) const { return m_channels.GetAt(index); }
    const CalibrationCommand& GetCurrentCommand() const { return m_command; }
    int32_t GetWindowLength() const { return m_windowLength; }
    bool GetBackupFlag() const { return m_backup; }

protected:
    bool ProcessData(int recordIndex) override;

private:
    CCalibrationModuleChannel* FindChannel(const std::string& symbol) const;
    // At Start: a command still held from an earlier run is told as not carried out and dropped.
    void DropCommandOfAnEarlierRun();
    // Carries out the commands left at the stop, tells those that cannot run any more, and tells the
    // calibration that its run ended with the channels' k and q as they are then.
    void EndCalibrationRun();
    void CarryOutCommandsLeftAtTheStop();
    // The current command's step; false while a compute command waits for a full window. An invalid command
    // raises ZavLogicException. operation names what carries it out (a record's step or the stop) in its messages.
    bool ExecuteCurrentCommand(const char* operation);
    // A warning to the log and to the operator.
    void Tell(const std::string& text);
    void TellNotCarriedOut(const std::string& operation, const CalibrationCommand& command, const std::string& reason);
    // The newest record a compute command's window must hold at the stop.
    int LastRecordNeeded(const CalibrationCommand& command) const;
    // True (with a warning to the log and the operator) when a computed k or q is not a finite number.
    bool RefuseNotFinite(const std::string& operation, const std::string& command,
                         const CCalibrationChannelDesc& descriptor, double result);

    CCalibration* m_calibration = nullptr;
    CObjectCollection<CCalibrationModuleChannel> m_channels;
    CalibrationCommand m_command;
    // The record counted last in the run (one a card sample); -1 before the first.
    int m_lastRecord = -1;
    int32_t m_windowLength = kDefaultWindowLength;
    bool m_backup = false;
};
