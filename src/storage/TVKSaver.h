// The trolley's saver: a saver that also stores the track events the GUI inserts, from the GUI event
// buffer into binary event records of the signal "GUIEvent": with each stored step every event that entered the
// buffer since the previous one, in the buffer's order, placed or not, so that a crash keeps it; a record written
// before the event processor placed its event is written again where it stands once the event is placed.
#pragma once

#include "Saver.h"

class CTVKSaver : public CSaver {
public:
    // As the saver, with room for one more field and no GUI event buffer.
    void Init(CDataModel* dataModel, CDataVectorBuffer* buffer) override;
    void CreateFields() override;
    // Null raises ZavSaverException "Saver - GUI event - incorrect inicialization!".
    virtual void SetGuiEventBuffer(CDataVectorBuffer* eventBuffer);

    CDataVectorBuffer* GetGuiEventBuffer() const { return m_guiEventBuffer; }

private:
    CDataVectorBuffer* m_guiEventBuffer = nullptr;
    CDataVectorInfo* m_guiEventInfo = nullptr;
};
