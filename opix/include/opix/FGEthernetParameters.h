// The parameter object of the Ethernet frame grabber; the grabber makes it and sets its port.
#pragma once

#include "Export.h"
#include "FGEthernetParametersBase.h"

#include <cstdint>

namespace opix {

class FGEthernet;

class OPIX_EXPORT FGEthernetParameters : public FGEthernetParametersBase {
public:
    enum DriverModeType : int32_t { DRIVER_NORMAL = 1 };

    int getFrameGrabberPort() const override;
    void setDriverConfiguration(DriverModeType mode);
    DriverModeType getDriverConfiguration() const;

protected:
    FGEthernetParameters();
    ~FGEthernetParameters() override;

private:
    friend class FGEthernet;

    int32_t m_frameGrabberPort;
    DriverModeType m_driverConfiguration;
};

} // namespace opix
