// The trolley's loader, which a replay reads a stored measurement with: a loader that also reloads the track events
// the GUI inserted, from their binary event records into the GUI event buffer, after the main events, each marked
// with the place the run stored it at (StoredGuiEventPlaces), for the replay to place it there again.
//
// The GUI event buffer is a ring: a folder may hold more of the GUI's events than it has records (the run stores
// each event once it is placed and takes new ones meanwhile). The loader reads the events into the ring as far as
// it has room, never giving away one the replay has not placed yet, or, where the replay's saver writes the ring, not
// stored with its place yet, and reads on before each further step as the replay places and stores them. A replay
// whose ring stays full of such events to the end ends told before the stop, rather than leave the rest out.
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
    // Reads on in the GUI's event file as far as the ring has room, then the next step. At the end of the steps,
    // events the ring could not take raise ZavLoaderException instead of ZavLoaderNoDataWarning.
    void LoadNext(CDataVector* record) override;
    // Null raises ZavLoaderException "Loader - GUI event - EventBuffer - incorrect inicialization!".
    virtual void SetGuiEventBuffer(CDataVectorBuffer* eventBuffer);

    CLoaderSignalEvent* GetGuiEventField() const { return m_guiEventField.get(); }

private:
    // Reads GUI events into the ring while it has room, marking each with its place where markPlaces; at the end of
    // the file lets the file go and tells of the events it could not read.
    void FeedGuiEvents(bool markPlaces);
    // The records of the GUI event ring a further event may take: none holds an event the replay has not placed
    // yet, or not stored yet where its saver stores the ring.
    int GuiEventRoom() const;
    bool GuiEventsAreStored() const;
    // A walk of the GUI's event file from its first event, through a reader of its own.
    StoredGuiEventPlaces::Walk WalkGuiEventFile();
    std::unique_ptr<CLoaderSignalEvent> NewGuiEventField();
    // Finds the places of the events read so far and of those still in the file, and marks the events read.
    void MarkGuiEventPlaces();
    // The steps the replay makes of the stored measurement.
    StoredGuiEventPlaces::S_Steps ReplayedSteps() const;
    // Tells the operator of the events that stand at the Distances their records hold.
    void TellEventsAtTheirDistance();
    // Tells the operator of the events whose records hold Distances beyond the last step, on which they stand.
    void TellEventsBeyondTheSteps();
    // Tells the operator of the events whose records name steps beyond the last step, on which they stand.
    void TellEventsOnStepsNotStored();
    // "the stored measurement's last step (step <n> at <m> m)", of the steps the replay makes.
    std::string LastStepText() const;
    // At the end of the GUI's event file: lets the file go and tells of the events it could not read.
    void EndGuiEventFile();
    // Raises ZavLoaderException where the file holds events the ring could not take by the end of the steps.
    void RequireEveryGuiEventRead();

    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorInfo* m_guiEventInfo = nullptr;
    std::unique_ptr<CLoaderSignalEvent> m_guiEventField;
    StoredGuiEventPlaces::CPlaces m_guiEventPlaces;
    // Whether the GUI's event file is open with events still to read, and how many were read.
    bool m_guiEventsLeft = false;
    int m_guiEventsRead = 0;
};
