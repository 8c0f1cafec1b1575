/*
 * Passes each life-cycle call to the modules in list order, on the caller's thread. The links
 * stored by Init are handed on only at the moment a module is added.
 */
#include "DataProcessor.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

int CDataProcessor::Reset()
{
    // The module list is left as it is; its modules keep the links they were given.
    m_dataModel = nullptr;
    m_buffer = nullptr;
    m_info = nullptr;
    m_state = nullptr;
    return 0;
}

void CDataProcessor::SetLogger(Poco::Logger* logger)
{
    for (int i = 0; i < m_modules.count; ++i)
        m_modules.items[i]->SetLogger(logger);
}

void CDataProcessor::Start()
{
    for (int i = 0; i < m_modules.count; ++i)
        m_modules.items[i]->Start();
}

void CDataProcessor::Stop()
{
    for (int i = 0; i < m_modules.count; ++i)
        m_modules.items[i]->Stop();
}

void CDataProcessor::Process()
{
    for (int i = 0; i < m_modules.count; ++i)
        m_modules.items[i]->Process();
}

void CDataProcessor::AddModule(CDataModuleBase* module)
{
    // A null entry would only fail later, in the middle of a measurement.
    if (module == nullptr)
        throw ZavLogicException("DataProcessor::AddModule - invalid module handler!");
    m_modules.Add(module);
    module->Init(m_dataModel, m_buffer);
}

void CDataProcessor::Init(CDataModel* dataModel, CDataVectorBuffer* buffer)
{
    // Modules already in the list are not linked again. A null buffer is accepted here and leaves
    // layout and state null.
    m_dataModel = dataModel;
    m_buffer = buffer;
    m_info = buffer != nullptr ? buffer->GetInfo() : nullptr;
    m_state = buffer != nullptr ? buffer->GetState() : nullptr;
}
