// The trolley's loader, which a replay reads a stored measurement with: a loader that also reloads the track events
// the GUI inserted, from their binary event records into the GUI event buffer, after the main events, each marked
// with the step the run stored it on (StoredGuiEventPlaces), for the replay to place it there again.
#pragma once

#include "Loader.h"

class CTVKLoader : public CLoader {
public:
    CTVKLoader();
    ~CTVKLoader() override;

    // As the loader, with room for one more field.
    void Init(CDataModel* dataModel, CDataVectorBuffer* buffer) override;
    void CreateFields() override;
    void ClearFields() override;
    void LoadStoredEvents() override;
    // Null raises ZavLoaderException "Loader - GUI event - EventBuffer - incorrect inicialization!".
    virtual void SetGuiEventBuffer(CDataVectorBuffer* eventBuffer);

    CLoaderSignalEvent* GetGuiEventField() const { return m_guiEventField.get(); }

private:
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorInfo* m_guiEventInfo = nullptr;
    std::unique_ptr<CLoaderSignalEvent> m_guiEventField;
};
