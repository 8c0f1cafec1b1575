/*
 * Waits on the channel in slices of limited length, reads only when the wait reports data, and
 * clears its own run flag when either call gives a negative status.
 */
#include "EthernetReadThread.h"

#include "ComEthernet.h"
#include "ThreadName.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <string>

namespace opix {

EthernetReadThread::EthernetReadThread(ComEthernet* channel, LogSource* log)
    : m_channel(channel), m_log(log), m_running(false)
{
}

void EthernetReadThread::run()
{
    setThreadName("EthernetReadThread");
    // setRunning(true) must come before start, or the loop ends before its first wait.
    while (m_running) {
        int status = m_channel->waitForData(ComEthernet::kReadWaitMs);
        if (status > 0)
            status = m_channel->readWaiting();
        if (status < 0) {
            if (m_log != nullptr)
                m_log->log(m_channel->lastSocketError(), "Ethernet read error, thread cancelled.",
                           ApiLog::SevMessage);
            m_running = false;
        }
    }
}

} // namespace opix
