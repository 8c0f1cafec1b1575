/*
 * Holds the connection settings that FGEthernet::connect passes to its receiver, so a setter
 * called later takes effect there only at the next connect. The numeric setters store their values
 * without checking them.
 */
#include "opix/FGEthernetParametersBase.h"

namespace opix {

FGEthernetParametersBase::FGEthernetParametersBase()
    : FrameGrabberParameters(1), m_recoveryInterval(0), m_cameraPort(5002), m_heartbeatInterval(120), m_verbosity(1)
{
}

FGEthernetParametersBase::~FGEthernetParametersBase() = default;

void FGEthernetParametersBase::setCameraIPInternal(const char* address)
{
    // A std::string must not be assigned from a null pointer, so null is stored as an empty
    // address, which connect refuses with kNoAddress.
    m_cameraIp = address == nullptr ? "" : address;
}
void FGEthernetParametersBase::getCameraIPInternal(StringH& address) const { address.init(m_cameraIp); }
void FGEthernetParametersBase::setCameraPort(int port) { m_cameraPort = port; }
int FGEthernetParametersBase::getCameraPort() const { return m_cameraPort; }
void FGEthernetParametersBase::setRecoveryInterval(int packets) { m_recoveryInterval = packets; }
int FGEthernetParametersBase::getRecoveryInterval() const { return m_recoveryInterval; }
void FGEthernetParametersBase::setHeartbeatInterval(uint32_t seconds) { m_heartbeatInterval = seconds; }
uint32_t FGEthernetParametersBase::getHeartbeatInterval() const { return m_heartbeatInterval; }
void FGEthernetParametersBase::setVerbosity(uint32_t verbosity) { m_verbosity = verbosity; }
uint32_t FGEthernetParametersBase::getVerbosity() const { return m_verbosity; }

} // namespace opix
