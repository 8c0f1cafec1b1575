#include "TVKSaver.h"

#include "fields/SaverSignalEvent.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataModel.h"

#include <memory>

void CTVKSaver::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    CSaver::Init(dataModel, buffer);
    m_fieldCapacity += 1;
    m_guiEventBuffer = nullptr;
    m_guiEventInfo = nullptr;
}

void CTVKSaver::SetGuiEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavSaverException("Saver - GUI event - incorrect inicialization!");
    m_guiEventBuffer = eventBuffer;
    m_guiEventInfo = eventBuffer->GetInfo();
}

void CTVKSaver::CreateFields()
{
    CSaver::CreateFields();
    if (!m_saveEvents || m_guiEventBuffer == nullptr)
        return;
    CSignal* signal = m_dataModel->FindSignal("GUIEvent");
    // GUI events asked for without their signal would be lost without a word.
    if (signal == nullptr)
        throw ZavSaverException("Saver - GUI event - the data model has no signal 'GUIEvent'!");
    auto field = std::make_unique<CSaverSignalEvent>();
    field->Init(this, signal, true, false, false, GetName());
    field->SetEventBuffer(m_guiEventBuffer);
    // A record written before its event is placed would keep no place for a replay to find it at.
    field->SetRewritesOncePlaced(true);
    AddField(field.release());
}
