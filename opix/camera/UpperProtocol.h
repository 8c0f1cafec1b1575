// Base of the layers that serve one logical channel of the control protocol. Each layer logs through a
// source named after the camera plus the layer's suffix.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace opix {
class LogSource;
}

namespace tavol_proto {

class Physical;

class UpperProtocol {
public:
    UpperProtocol(uint32_t channel, const std::string& logName);
    virtual ~UpperProtocol();

    UpperProtocol(const UpperProtocol&) = delete;
    UpperProtocol& operator=(const UpperProtocol&) = delete;

    // One whole message of this layer's channel, header included; returns its size.
    virtual int32_t onMessage(const std::string& message) = 0;

    uint32_t channel() const { return m_channel; }
    void setPhysical(Physical* physical) { m_physical = physical; }
    Physical* physical() const { return m_physical; }

protected:
    opix::LogSource& log() { return *m_log; }

private:
    uint32_t m_channel;
    Physical* m_physical;
    std::unique_ptr<opix::LogSource> m_log;
};

} // namespace tavol_proto
