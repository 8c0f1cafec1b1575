#include "FgEthCallbackThread.h"

#include "BufferFifo.h"
#include "ThreadName.h"

#include "opix/ApiLog.h"
#include "opix/IFGCallbackSubscriber.h"
#include "opix/LogSource.h"

namespace opix {

FgEthCallbackThread::FgEthCallbackThread(BufferFifo* fifo, IFGCallbackSubscriber* subscriber)
    : m_running(false), m_fifo(fifo), m_subscriber(subscriber),
      m_log(ApiLog::instance()->createSource("FGEthCallbackThread"))
{
}

FgEthCallbackThread::~FgEthCallbackThread() { wait(); }

void FgEthCallbackThread::run()
{
    setThreadName("FGEthCallbackThread");
    while (m_running) {
        OpixBuffer* buffer = nullptr;
        // Time-outs and a pending ring-full report are not the callback's business: the loop goes on.
        if (m_fifo->get(&buffer, kGetWaitMs) == 0)
            m_subscriber->doCallback(buffer, nullptr);
    }
}

} // namespace opix
