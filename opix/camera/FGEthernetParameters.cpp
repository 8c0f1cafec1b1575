/*
 * Keeps the grabber's port and driver setting as plain values; the port starts at 0 until the
 * FGEthernet constructor writes the socket's local port into the field.
 */
#include "opix/FGEthernetParameters.h"

namespace opix {

FGEthernetParameters::FGEthernetParameters() : m_frameGrabberPort(0), m_driverConfiguration(DRIVER_NORMAL) {}

FGEthernetParameters::~FGEthernetParameters() = default;

int FGEthernetParameters::getFrameGrabberPort() const { return m_frameGrabberPort; }
void FGEthernetParameters::setDriverConfiguration(DriverModeType mode) { m_driverConfiguration = mode; }
FGEthernetParameters::DriverModeType FGEthernetParameters::getDriverConfiguration() const
{
    return m_driverConfiguration;
}

} // namespace opix
