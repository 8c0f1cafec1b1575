// Settings of a frame grabber that receives the camera's scan stream over UDP.
#pragma once

#include "Export.h"
#include "FrameGrabberParameters.h"

#include <cstdint>
#include <string>

namespace opix {

class OPIX_EXPORT FGEthernetParametersBase : public FrameGrabberParameters {
public:
    // The local UDP port of the grabber's data socket, the destination of the camera's stream.
    virtual int getFrameGrabberPort() const = 0;

    void setCameraIPInternal(const char* address);
    void getCameraIPInternal(StringH& address) const;
    void setCameraIP(const std::string& address) { setCameraIPInternal(address.c_str()); }
    std::string getCameraIP() const
    {
        StringH handle;
        getCameraIPInternal(handle);
        return std::string(handle.c_str(), handle.length());
    }

    void setCameraPort(int port);
    int getCameraPort() const;
    // Data packets per parity packet; 0: the stream carries no parity.
    void setRecoveryInterval(int packets);
    int getRecoveryInterval() const;
    // Seconds between heartbeats to the camera; 0: none.
    void setHeartbeatInterval(uint32_t seconds);
    uint32_t getHeartbeatInterval() const;
    void setVerbosity(uint32_t verbosity);
    uint32_t getVerbosity() const;

protected:
    FGEthernetParametersBase();
    ~FGEthernetParametersBase() override;

    int32_t m_recoveryInterval;
    std::string m_cameraIp;
    int32_t m_cameraPort;
    uint32_t m_heartbeatInterval;
    uint32_t m_verbosity;
};

} // namespace opix
