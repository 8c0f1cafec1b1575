#include "UpperProtocol.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

namespace tavol_proto {

UpperProtocol::UpperProtocol(uint32_t channel, const std::string& logName)
    : m_channel(channel), m_physical(nullptr), m_log(opix::ApiLog::instance()->createSource(logName))
{
}

UpperProtocol::~UpperProtocol() = default;

} // namespace tavol_proto
