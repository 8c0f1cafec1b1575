// The trolley's saver: a saver that also stores the track events the GUI inserts, from the GUI event
// buffer into binary event records of the signal "GUIEvent", every event that entered the buffer since
// the previous stored step.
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
