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
    (void)fileRecordIndex;
    return true;
}

bool CLoaderSignalVirtual::LoadNext(CDataVector* record)
{
    (void)record;
    return true;
}

void CLoaderSignalVirtual::Open()
{
    if (m_channelField != nullptr)
        m_recordCount = m_channelField->GetRecordCount();
}

bool CLoaderSignalVirtual::LoadItem(CDataVector* record, int element)
{
    (void)record;
    (void)element;
    return true;
}
