// A laser profile camera (VNX01 right, VNX02 left power rail).
#pragma once

#include "Device.h"

class CDataModelAccess;

class CVarnexDevice : public CDevice {
public:
    virtual void SetDataModel(CDataModelAccess* dataModel) { m_dataModel = dataModel; }
    virtual CDataModelAccess* GetDataModel() const { return m_dataModel; }

private:
    CDataModelAccess* m_dataModel = nullptr;
};
