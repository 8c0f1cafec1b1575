/*
 * Resolves the logger lazily; Poco's registry owns the fallback, so nothing here deletes it.
 */
#include "ResamplerBase.h"

#include <Poco/Logger.h>

Poco::Logger& CResamplerBase::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}
