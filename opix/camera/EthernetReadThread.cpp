#include "EthernetReadThread.h"

#include "ComEthernet.h"
#include "IComListener.h"
#include "ThreadName.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <mutex>
#include <string>
#include <vector>

namespace opix {

EthernetReadThread::EthernetReadThread(ComEthernet* channel, IComListener* listener, LogSource* log)
    : m_channel(channel), m_listener(listener), m_log(log), m_running(false)
{
}

void EthernetReadThread::run()
{
    setThreadName("EthernetReadThread");
    std::lock_guard<std::mutex> readGuard(m_channel->readLock());
    std::vector<char> buffer(kReceiveBufferBytes);
    while (m_running) {
        int received = m_channel->read(buffer.data(), kReceiveBufferBytes);
        if (received > 0) {
            m_listener->onData(std::string(buffer.data(), static_cast<size_t>(received)));
        } else if (received < 0) {
            if (m_log != nullptr)
                m_log->log(m_channel->lastSocketError(), "Ethernet read error, thread cancelled.",
                           ApiLog::SevMessage);
            m_running = false;
        }
    }
}

} // namespace opix
