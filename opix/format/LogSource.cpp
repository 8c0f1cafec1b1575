/*
 * Gives a named source of messages its own threshold: a message is written when its level is at
 * most the source's verbosity and a log was given.
 */
#include "opix/LogSource.h"

#include "opix/ApiLog.h"

namespace opix {

LogSource::LogSource(const std::string& name, ApiLog* log) : m_name(name), m_log(log), m_verbosity(1) {}

LogSource::~LogSource() = default;

void LogSource::setVerbosity(uint32_t level)
{
    m_verbosity = level;
}

uint32_t LogSource::getVerbosity() const
{
    return m_verbosity;
}

const std::string& LogSource::getName() const
{
    return m_name;
}

void LogSource::log(int32_t code, const std::string& text, int severity, const char* file, int32_t line,
                    uint32_t level)
{
    // At the starting verbosity of 1, levels 0 and 1 pass and level 2 is dropped.
    if (level <= m_verbosity && m_log != nullptr) {
        m_log->write(*this, code, text, severity, file, line);
    }
}

} // namespace opix
