// The trolley's saver: a saver that also stores the track events the GUI inserts, from the GUI event
// buffer into binary event records of the signal "GUIEvent", with each stored step every event that the event
// processor has placed since the previous one, in the buffer's order; the stop writes every event left.
#pragma once

#include "Saver.h"

class CSaverSignalEvent;

class CTVKSaver : public CSaver {
public:
    // As the saver, with room for one more field and no GUI event buffer.
    void Init(CDataModel* dataModel, CDataVectorBuffer* buffer) override;
    void CreateFields() override;
    void ClearFields() override;
    // Writes every GUI event not written yet, placed or not, then stops as the saver does.
    void Stop() override;
    // Null raises ZavSaverException "Saver - GUI event - incorrect inicialization!".
    virtual void SetGuiEventBuffer(CDataVectorBuffer* eventBuffer);

    CDataVectorBuffer* GetGuiEventBuffer() const { return m_guiEventBuffer; }

private:
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorInfo* m_guiEventInfo = nullptr;
    // The field of the GUI events among the saver's fields, which own it; null without one.
    CSaverSignalEvent* m_guiEventField = nullptr;
};
