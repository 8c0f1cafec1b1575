/*
 * Forwards the loading of an event buffer to one of two inner fields, which Init creates according
 * to fromXml. Active() picks that field for reading, opening, closing and the save mask; before
 * Init and after Reset it gives null, which the callers turn into false, an empty name or no
 * action. SetEventFactory and SetSaveMask have to follow Init, because Init builds a new inner
 * field and passes on neither a factory nor a mask that was set earlier.
 */
#include "LoaderSignalEvent.h"

#include "LoaderEvent.h"
#include "LoaderEventBin.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

CLoaderSignalEvent::CLoaderSignalEvent() = default;

CLoaderSignalEvent::~CLoaderSignalEvent()
{
    // Close goes first, since Reset destroys the inner field that Close forwards to. The qualified
    // names fix both calls to this class's versions.
    CLoaderSignalEvent::Close();
    CLoaderSignalEvent::Reset();
}

void CLoaderSignalEvent::Init(CLoader* loader, CSignal* signal, bool fromXml, const std::string& groupName)
{
    CLoaderField::Init(loader, signal);
    m_fromXml = fromXml;
    m_groupName = groupName;
    // Both fields are dropped before one is made, so a second Init with the other source leaves no
    // field of the first behind.
    m_xmlField.reset();
    m_binaryField.reset();
    if (fromXml) {
        m_xmlField = std::make_unique<CLoaderEvent>();
        m_xmlField->Init(loader, signal);
    } else {
        m_binaryField = std::make_unique<CLoaderEventBin>();
        m_binaryField->Init(signal, loader, groupName);
    }
}

void CLoaderSignalEvent::Reset()
{
    CLoaderField::Reset();
    m_groupName.clear();
    m_xmlField.reset();
    m_binaryField.reset();
    // Back to the initial value; with both pointers null, Active() gives null whichever way this
    // flag stands.
    m_fromXml = true;
}

CLoaderField* CLoaderSignalEvent::Active() const
{
    if (m_fromXml)
        return m_xmlField.get();
    return m_binaryField.get();
}

bool CLoaderSignalEvent::Load(CDataVector* record, int fileRecordIndex)
{
    (void)record;
    (void)fileRecordIndex;
    return false;
}

bool CLoaderSignalEvent::LoadNext(CDataVector* record)
{
    CLoaderField* active = Active();
    return active != nullptr && active->LoadNext(record);
}

void CLoaderSignalEvent::Close()
{
    if (CLoaderField* active = Active())
        active->Close();
}

std::string CLoaderSignalEvent::GetFileName() const
{
    const CLoaderField* active = Active();
    return active != nullptr ? active->GetFileName() : "";
}

void CLoaderSignalEvent::Open()
{
    if (CLoaderField* active = Active())
        active->Open();
}

void CLoaderSignalEvent::SetSaveMask(int32_t word)
{
    if (CLoaderField* active = Active())
        active->SetSaveMask(word);
}

bool CLoaderSignalEvent::CheckFormat(const std::string&, int32_t, int32_t, int32_t& typeCode, int32_t& recordSize,
                                     int32_t& elementSize, int32_t& recordCount, std::string& error)
{
    // Accepts whatever head values it is given and reports zero for each size and count.
    typeCode = recordSize = elementSize = recordCount = 0;
    error.clear();
    return true;
}

void CLoaderSignalEvent::SetEventBuffer(CDataVectorBuffer* eventBuffer)
{
    if (eventBuffer == nullptr)
        throw ZavLoaderException("LoaderSignalEvent::SetEventBuffer - incorrect inicialization!");
    // The buffer is kept as a plain pointer and is not owned; its info is fetched once here, so
    // another buffer has to come through this call again.
    m_eventBuffer = eventBuffer;
    m_eventInfo = eventBuffer->GetInfo();
}

void CLoaderSignalEvent::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("LoaderSignalEvent - EventFactory - incorrect ");
    m_factory = factory;
    if (m_xmlField)
        m_xmlField->SetEventFactory(factory);
    if (m_binaryField)
        m_binaryField->SetEventFactory(factory);
}

std::string CLoaderSignalEvent::GetTypeName() const
{
    if (m_fromXml)
        return m_xmlField ? m_xmlField->GetTypeName() : "";
    return m_binaryField ? m_binaryField->GetTypeName() : "";
}

int32_t CLoaderSignalEvent::GetTypeSize() const
{
    if (m_fromXml)
        return m_xmlField ? m_xmlField->GetTypeSize() : 0;
    return m_binaryField ? m_binaryField->GetTypeSize() : 0;
}

const CUnreadEvents& CLoaderSignalEvent::GetUnreadEvents() const
{
    // Static because the method returns a reference, which a local object would leave dangling.
    static const CUnreadEvents none;
    if (m_fromXml)
        return m_xmlField ? m_xmlField->GetUnreadEvents() : none;
    return m_binaryField ? m_binaryField->GetUnreadEvents() : none;
}
