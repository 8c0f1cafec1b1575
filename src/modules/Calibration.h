// The calibration of one track segment in the calibration core: the segment, the calibration entry of
// cfg_zav.xml in use (name, date, note) and one descriptor per channel of the segment whose calibration
// is linear (k, q), which the operator can set or have computed. The data model creates and owns it
// while the GUI calibrates.
//
// GUI connections queue the operator's commands (AddCommand) and the channel calibration module on the
// data thread takes them one by one (TakeResult); one mutex guards the queue. On request the k and q of
// every such channel, the date and the note are written back into the calibration's element of
// cfg_zav.xml, in place; each calibration run first leaves a time-stamped copy of the file beside it.
#pragma once

#include "model/CalibrationCommand.h"
#include "model/CalibrationDescription.h"
#include "model/CalibrationTypeKQ.h"
#include "model/ComposedCfgZav.h"
#include "core/ChangeSignal.h"
#include "core/Clock.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CCalibrationChannelDesc;
class CDataModel;
class CSegment;
class CSignal;

class CCalibration {
public:
    CCalibration() = default;
    virtual ~CCalibration();
    CCalibration(const CCalibration&) = delete;
    CCalibration& operator=(const CCalibration&) = delete;

    // No data model, no segment, empty texts, no descriptors.
    virtual void Reset();
    // Finds the segment by name and builds the descriptor list. An empty calibration name takes the
    // segment's used calibration with its date and note; a given name keeps the given date and note.
    // A null data model raises ZavLogicException "CCalibration::Init - invalid DataModel handler!", an
    // unknown segment ZavRuntimeException "CCalibration::Init - Segment='%s' - unknown segment!".
    // True once the calibration is set up.
    virtual bool Init(CDataModel* dataModel, const std::string& segmentName, const std::string& calibrationName,
                      const std::string& date, const std::string& note);
    virtual std::string GetSegmentName() const { return m_segmentName; }
    virtual std::string GetCalibrationName() const { return m_calibrationName; }
    virtual std::string GetDate() const { return m_date; }
    virtual void SetNote(const std::string& note);
    virtual std::string GetNote() const;
    // The note the calibration was made with: the description of a running calibration shows the entry as
    // it was when the run started, whatever note the GUI sets for the next save.
    std::string GetStartNote() const { return m_startNote; }
    virtual const std::vector<CCalibrationChannelDesc*>& GetChannelDescList() const { return m_channels; }
    // The entry and the channels as Init found them, for a GUI: read on any thread, however the
    // configuration is reloaded meanwhile.
    const CCalibrationDescription& GetDescription() const { return m_description; }
    // The first descriptor of that symbol; none raises ZavLogicException naming the symbol.
    virtual CCalibrationChannelDesc* GetCalibChannelDesc(const std::string& symbol) const;
    // The descriptor of the symbol; null when the calibration has none.
    CCalibrationChannelDesc* FindCalibChannelDesc(const std::string& symbol) const;

    // Queues the command for the signal's descriptor; the lookup failure's message (nothing queued) when
    // the segment has no calibratable channel of that symbol, a refusal when the calibration's run has ended
    // (nothing would carry the command out before the next start replaces the calibration), else an empty text.
    virtual std::string AddCommand(int32_t kind, const std::string& signal, double k, double q,
                                   const std::string& note);
    // The oldest queued command, removed from the queue; an empty command (kind None) when there is none.
    virtual CalibrationCommand TakeResult();
    // At the stop: the commands still queued, in arrival order; from now until the next run begins every
    // further command is refused, so that none is accepted that no run carries out.
    std::deque<CalibrationCommand> CloseQueue();
    // The module is done with a command it took: carried out, or told why not.
    void CommandDone();
    // The clock of the save's wait for accepted commands (the system's unless a test hands its own).
    void SetClock(CClock& clock) { m_clock = &clock; }
    // Copies cfg_zav.xml to "<prefix><yyMMddhhmmss>.xml" in its own folder.
    virtual void BackupCfgZav(const std::string& prefix);
    // Writes k and q of every descriptor, the date (now) and the note into the calibration's element of
    // the source file and saves the document as the target. The file is written only when every element
    // was found, every k and q is a finite number (the loader and the resampling take no other) and the file,
    // loaded as the cores load it, gives each channel the pair written (of a channel listed more than once, the
    // last entry counts and is the one written); every failure comes out as ZavRuntimeException
    // "Calibration::SaveCfgZav - error" with the cause nested. A target outside the data folder is refused.
    virtual void SaveCfgZav(const std::string& sourcePath, const std::string& targetPath);
    virtual void SaveCfgZav(const std::string& path);
    // True when the signal's channel is calibrated linearly (CCalibrationTypeKQ or derived).
    virtual bool IsCalibratable(const CSignal& signal) const;
    // The POCO logger "ZavLogger".
    virtual Poco::Logger& GetLogger() const;

    CSegment* GetSegment() const { return m_segment; }
    int GetCommandCount() const;

    // The bounds of a calibration run, told by the channel calibration module on the data thread. From the end
    // of a run until the next run starts, a save writes the k and q that the channels held when the run ended:
    // the return to HW standby loads cfg_zav.xml again and gives the channels the file's pairs back, while the
    // operator saves only after the stop. Such a save of the model's own cfg_zav.xml then gives the channels
    // the pairs it wrote, so that the file, the channels and the next run show the same. While a run goes on,
    // or before any ran, a save writes the channels' pairs as they are, and gives each channel that a command
    // did not set meanwhile the pair as the file holds it. A run begins with the queue open and
    // ends with every accepted command done with (the module carries out or tells each one at the stop).
    void BeginRun();
    void EndRun();

    // Why cfg_zav.xml cannot carry this q, which the save writes as a whole 32-bit number; empty when it
    // can (NaN, "not given", passes: the channel keeps its q).
    static std::string QFault(double q);

private:
    void CreateChannelList();
    void DeleteChannels();
    void Describe();
    // The steps of SaveCfgZav, raising what the wrapper nests.
    void WriteCfgZav(const std::string& sourcePath, const std::string& targetPath);
    // What a save writes: each descriptor's k and q in list order, each pair read once; ended when they are
    // the pairs the last run ended with rather than the channels' own.
    struct S_Coefficients {
        std::vector<S_KQ> pairs;
        bool ended = false;
    };
    // The source file with the calibration's element filled from the coefficients, the date (now) and the note;
    // written gets each channel's k and q as the loader reads them back from that text.
    std::string ComposeCfgZav(const std::string& sourcePath, const std::vector<S_KQ>& coefficients,
                              std::vector<S_KQ>& written) const;
    // Commands accepted, and those done with (carried out or told), since the calibration was made.
    uint64_t AcceptedCommands() const;
    uint64_t DoneCommands() const;
    // Waits until the first accepted commands, as many as given, are done with.
    bool WaitForCommandsUpTo(uint64_t accepted, int64_t boundMs) const;
    // Raises ZavRuntimeException when accepted commands are still waiting to be carried out.
    void RequireAcceptedCommandsDone() const;
    // Raises ZavRuntimeException when the path does not lie inside the data model's data folder.
    void RequireInsideDataFolder(const std::string& path) const;
    // The channels' k and q, in list order, each pair read once.
    std::vector<S_KQ> ChannelCoefficients() const;
    S_Coefficients TakeCoefficients() const;
    // Gives the channels the pairs as a save of cfg_zav.xml wrote them (k to its printed digits, q a whole
    // number): from the ended run, unless a run started since (of this calibration or of the next one), which
    // sets the channels itself; from the channels during a run, to each that still holds the pair taken.
    void GiveChannelsTheSavedPairs(const S_Coefficients& taken, const std::vector<S_KQ>& written);
    // The pairs written, for the channels of the descriptors, as the check of the new file compares them.
    std::vector<S_ChannelKQ> Meant(const std::vector<S_KQ>& written) const;
    // Whether the target is the cfg_zav.xml that the model loads.
    bool IsTheModelsCfgZav(const std::string& targetPath) const;
    // Raises ZavRuntimeException naming the first channel whose k or q is not a finite number, or whose q
    // the file cannot carry.
    void RequireFiniteCoefficients(const std::vector<S_KQ>& coefficients) const;

    CDataModel* m_dataModel = nullptr;
    std::string m_segmentName;
    CSegment* m_segment = nullptr;
    std::string m_calibrationName;
    std::string m_date;
    std::string m_note;
    std::string m_startNote;
    // The GUI connections set and read the note while another one may save it.
    mutable std::mutex m_noteMutex;
    std::vector<CCalibrationChannelDesc*> m_channels;
    CCalibrationDescription m_description;
    mutable std::mutex m_queueMutex;
    // Counts each command done with, so that a save waiting for them looks again at once.
    CChangeSignal m_commandsDone;
    CClock* m_clock = &CClock::System();
    std::deque<CalibrationCommand> m_commands;
    // Closed from the end of a run until the next one begins.
    bool m_queueOpen = true;
    // Commands accepted, and those the module is done with (carried out or told): it takes them in the order
    // accepted, so the done ones are the first accepted. A save waits for the count accepted when it began.
    uint64_t m_accepted = 0;
    uint64_t m_done = 0;
    // The channels' pairs when the last run ended; none while a run goes on or before any ran.
    mutable std::mutex m_endedMutex;
    std::optional<std::vector<S_KQ>> m_ended;
};
