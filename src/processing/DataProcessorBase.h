// The interface of a processing chain: an ordered list of modules that the chain neither owns nor frees.
// In the base the life-cycle operations do nothing and adding a module only appends it.
#pragma once

#include "DataModuleBase.h"

#include "core/ObjectCollection.h"

namespace Poco {
class Logger;
}

class CDataProcessorBase {
public:
    CDataProcessorBase() = default;
    virtual ~CDataProcessorBase() = default;
    CDataProcessorBase(const CDataProcessorBase&) = delete;
    CDataProcessorBase& operator=(const CDataProcessorBase&) = delete;

    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Process() {}
    // Grows the module list's capacity; shrinking raises ZavCollectionException.
    virtual void SetCapacity(int moduleCount) { m_modules.SetCapacity(moduleCount); }
    // A full list raises ZavCollectionException "ObjectCollection - collection overflow (size:%ld)".
    virtual void AddModule(CDataModuleBase* module) { m_modules.Add(module); }

    int GetModuleCount() const { return m_modules.count; }
    CDataModuleBase* GetModule(int index) const { return m_modules.GetAt(index); }

protected:
    Poco::Logger* m_logger = nullptr;
    CObjectCollection<CDataModuleBase> m_modules;
};
