/*
 * Answers the loader's calls without reading a file: whether a record is held, how many there are
 * and whether a file is stored all come from the bound channel field.
 */
#include "LoaderSignalVirtual.h"

#include "LoaderChannel.h"

void CLoaderSignalVirtual::Reset()
{
    CLoaderSignal::Reset();
    m_channelField = nullptr;
}

bool CLoaderSignalVirtual::Load(CDataVector* record, int fileRecordIndex)
{
    (void)record;
    return m_channelField != nullptr && m_channelField->HoldsRecord(fileRecordIndex);
}

bool CLoaderSignalVirtual::LoadNext(CDataVector* record)
{
    (void)record;
    return true;
}

void CLoaderSignalVirtual::Open()
{
    // The count is copied, not looked up later, so the channel field has to know its own count by
    // now.
    if (m_channelField != nullptr)
        m_recordCount = m_channelField->GetRecordCount();
}

bool CLoaderSignalVirtual::LoadItem(CDataVector* record, int element)
{
    (void)record;
    (void)element;
    return true;
}

bool CLoaderSignalVirtual::ReadsStoredFile() const
{
    return m_channelField != nullptr && m_channelField->ReadsStoredFile();
}
