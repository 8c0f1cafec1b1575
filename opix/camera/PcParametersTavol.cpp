#include "PcParametersTavol.h"

#include "EthernetCameraImpl.h"
#include "Parameter.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace opix {

namespace {
// The leading decimal integer of the text (white space skipped, a sign allowed, the rest ignored); false
// when the text does not begin with one or it does not fit 32 bits.
bool leadingInteger(const std::string& text, int32_t& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

void addParameter(prmutils::XmlElement& root, prmutils::Parameter<PcParametersTavol>* parameter,
                  const std::string& name, const std::string& defaultValue)
{
    parameter->setValue(defaultValue);
    parameter->setAttribute("name", name);
    root.addChild(parameter);
}
} // namespace

PcParametersTavol::PcParametersTavol(const std::string& cameraName, EthernetCameraImpl* camera)
    : PcParametersBase(ApiLog::instance()->createSource(cameraName + "-prm"), camera), m_port(0),
      m_protocolTimeout(0)
{
    m_root.setTag("PC");
}

PcParametersTavol::~PcParametersTavol() = default;

EthernetCameraImpl* PcParametersTavol::camera() const { return static_cast<EthernetCameraImpl*>(m_owner); }

void PcParametersTavol::buildParameters()
{
    typedef prmutils::Parameter<PcParametersTavol> Prm;
    addParameter(m_root, new Prm(this, &PcParametersTavol::setIp), "ip", "192.168.0.1");
    addParameter(m_root, new Prm(this, &PcParametersTavol::setPort), "port", "5004");
    addParameter(m_root, new Prm(this, &PcParametersTavol::setProtocolTimeout), "protocol timeout", "15000");
}

bool PcParametersTavol::setIp(const std::string& text)
{
    if (camera()->isConnected())
        return false;
    m_ip = text;
    return true;
}

bool PcParametersTavol::setPort(const std::string& text)
{
    int32_t port = 0;
    if (camera()->isConnected() || !leadingInteger(text, port))
        return false;
    m_port = port;
    return true;
}

bool PcParametersTavol::setProtocolTimeout(const std::string& text)
{
    int32_t timeoutMs = 0;
    // A time-out below 1 ms would make every request fail at once, or, taken as unsigned, wait for weeks.
    if (!leadingInteger(text, timeoutMs) || timeoutMs < 1)
        return false;
    m_protocolTimeout = timeoutMs;
    camera()->applyProtocolTimeout(static_cast<uint32_t>(timeoutMs));
    return true;
}

} // namespace opix
