// The PC parameters of an Ethernet camera: its address ("ip"), the data port of the scan stream ("port") and
// the reply time-out of the control protocol ("protocol timeout"). "ip" and "port" change only while the
// camera is not connected.
#pragma once

#include "PcParametersBase.h"

#include <cstdint>
#include <string>

namespace opix {

class EthernetCameraImpl;

class PcParametersTavol : public prmutils::PcParametersBase {
public:
    PcParametersTavol(const std::string& cameraName, EthernetCameraImpl* camera);
    ~PcParametersTavol() override;

    void buildParameters() override;

    const std::string& ip() const { return m_ip; }
    int32_t port() const { return m_port; }
    int32_t protocolTimeout() const { return m_protocolTimeout; }

    bool setIp(const std::string& text);
    bool setPort(const std::string& text);
    bool setProtocolTimeout(const std::string& text);

private:
    EthernetCameraImpl* camera() const;

    std::string m_ip;
    int32_t m_port;
    int32_t m_protocolTimeout;
};

} // namespace opix
