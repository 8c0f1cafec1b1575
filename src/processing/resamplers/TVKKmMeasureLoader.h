// Replays a stored measurement through the main processing chain. It is the distance resampler with the
// measurement's data files in place of the live device buffers: each Process reads the next stored record
// (its channels and, through the loader, the stored events) into a new record of the main buffer, the
// record's calibrated values and track position are computed anew, and the chain's modules and saver
// process it as in a live measurement. The records get the domain values 0, 0.25, 0.5, ... in file
// order. Progress goes to "ReEvalProgress" and to the operator's progress lines; when the files hold no
// further record the run ends by requesting RecalculateStop.
//
// The replay rewrites the measurement's signal files, so it must not end before the steps they hold: a
// channel file cut short would otherwise shorten the whole measurement without a word. A replay that
// ends early requests Error with the reason; only a complete one tells the domain's saver so, and only
// then does the saver put its files in place of the stored ones. A step that cannot be made from its stored
// record (a read of a stored file that fails) ends the run in Error alike, naming the file and the cause.
#pragma once

#include "StoredPointMeasurements.h"
#include "TVKKmResampler.h"

#include <cstdint>
#include <string>

class CEventFactory;
class CTVKLoader;

namespace Poco {
class Exception;
}

class CTVKKmMeasureLoader : public CTVKKmResampler {
public:
    explicit CTVKKmMeasureLoader(CClock& clock = CClock::System());
    ~CTVKKmMeasureLoader() override;

    // The distance resampler's start, then a fresh loader on the data model's measurement path.
    void Start() override;
    // The distance resampler's stop, then the loader closes its files (it stays until the next open).
    void Stop() override;

    // Null raises ZavLoaderException "Loader - EventFactory - incorrect ".
    virtual void SetEventFactory(CEventFactory* factory);
    // Accepted for the chain builder; the replay reads every record in file order whatever it says.
    virtual void SetLoadOption(int option) { (void)option; }
    virtual void SetGuiEventBuffer(CDataVectorBuffer* eventBuffer) { m_guiEventBuffer = eventBuffer; }
    // The stored records are replayed one per data-thread step, whatever the card buffer holds.
    bool IsBehind() const override { return false; }
    // Called with 1 before every 100th record.
    virtual void OnProgressStep(int steps) { (void)steps; }
    virtual void OpenLoader();
    virtual void CloseLoader();
    virtual void Hook() {}

    CTVKLoader* GetLoader() const { return m_loader; }
    int32_t GetRecordCount() const { return m_recordCount; }

protected:
    // One stored record per call; nothing of the card buffer is examined.
    bool ProcessResampling() override;
    // No aggregates: only the output entries to mark written, one per map row.
    void InitDataVectorData() override;
    // Reads the next stored record into the record; at the end of the files requests RecalculateStop.
    void TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record) override;
    void InitSpeedCheck() override {}
    void CheckSpeed(int samplesInDomain) override { (void)samplesInDomain; }
    bool UpdateBufferCursors() override { return true; }
    // The records come from the stored files: no card sample of the ring goes into them, whatever it holds.
    bool ReadsTheCardRing() const override { return false; }
    bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last) override;

private:
    void PublishProgress(int recordIndex);
    // The most records that a readable signal file of the measurement holds: the steps it has stored.
    int32_t CountStoredSteps(const std::string& path);
    // Keeps the stored point measurements; warns when the stored events.xml cannot be read whole.
    void ReadStoredEvents(const std::string& path);
    // At the end of the channel files: RecalculateStop after a complete replay, else Error with the reason.
    void EndReplay();
    // A step that cannot be made (a stored file whose read fails): Error with the cause, and no further step.
    void FailReplay(const Poco::Exception& failure);
    // " (<file> holds <n>)" for the channel file with the fewest records; empty without one.
    std::string ShortestChannelText() const;

    CStoredPointMeasurements m_pointMeasurements;
    CTVKLoader* m_loader = nullptr;
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CEventFactory* m_eventFactory = nullptr;
    int32_t m_recordCount = 1;
    int32_t m_replayedSteps = 0;
    int32_t m_storedSteps = 0;
    bool m_replayFailed = false;
};
