// Replays a stored measurement through the main processing chain. It is the distance resampler with the
// measurement's data files in place of the live device buffers: each Process reads the next stored record
// (its channels and, through the loader, the stored events) into a new record of the main buffer, the
// record's calibrated values and track position are computed anew, and the chain's modules and saver
// process it as in a live measurement. The records get the domain values 0, 0.25, 0.5, ... in file
// order. Progress goes to "ReEvalProgress" and to the operator's progress lines; when the files hold no
// further record the run ends by requesting RecalculateStop.
#pragma once

#include "TVKKmResampler.h"

#include <cstdint>

class CEventFactory;
class CTVKLoader;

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
    bool SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last) override;

private:
    void PublishProgress(int recordIndex);

    CTVKLoader* m_loader = nullptr;
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CEventFactory* m_eventFactory = nullptr;
    int32_t m_recordCount = 1;
};
