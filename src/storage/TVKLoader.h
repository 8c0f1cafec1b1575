// The trolley's loader, which a replay reads a stored measurement with: a loader that also reloads the track events
// the GUI inserted, from their binary event records into the GUI event buffer, after the main events, each marked
// with the place the run stored it at (StoredGuiEventPlaces), for the replay to place it there again.
#pragma once

#include "Loader.h"
#include "StoredGuiEventPlaces.h"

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
    // Finds the places of the events read and marks them.
    void MarkGuiEventPlaces();
    // Tells the operator of the events that stand at their sending Distance.
    void TellEventsAtTheirSendingDistance();

    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorInfo* m_guiEventInfo = nullptr;
    std::unique_ptr<CLoaderSignalEvent> m_guiEventField;
    StoredGuiEventPlaces::CPlaces m_guiEventPlaces;
};
