#include "ReProcessSet.h"

void CReProcessSet::Select(CReProcessConfig* config, int32_t first, int32_t second, CReProcessRequest* request)
{
    m_config = config;
    m_first = first;
    m_second = second;
    if (request != m_request)
        delete m_request;  // never leak a request that a caller forgot to reset away
    m_request = request;
}

void CReProcessSet::Reset()
{
    m_config = nullptr;
    delete m_request;
    m_request = nullptr;
    m_first = -1;
    m_second = -1;
    m_busy = false;
    m_message.clear();
    m_progress = 0.0;
}
