// The GPS receiver.
#pragma once

#include "Device.h"

// Extends the base device by a pointer to the data model access, null until set and not deleted
// here.
class CDataModelAccess;

class CGpsDevice : public CDevice {
public:
    virtual void SetDataModel(CDataModelAccess* dataModel) { m_dataModel = dataModel; }
    virtual CDataModelAccess* GetDataModel() const { return m_dataModel; }

private:
    CDataModelAccess* m_dataModel = nullptr;
};
