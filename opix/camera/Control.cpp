#include "Control.h"

#include "ControlProtocolConstants.h"
#include "Physical.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

#include <chrono>

namespace tavol_proto {

Control::Control(const std::string& name, uint32_t timeoutMs)
    : UpperProtocol(kControlChannel, name + "-ctrl_proto"), m_sequence(0), m_transaction(0), m_waiting(false),
      m_replyArrived(false), m_waitingTransaction(0), m_timeoutMs(timeoutMs)
{
}

std::string Control::buildMessage(uint32_t sequence, uint32_t requestId, uint32_t transaction,
                                  const std::string& body)
{
    std::string message;
    message.reserve(kControlHeadBytes + body.size());
    message += opix::u32ToString(kControlChannel);
    message += opix::u32ToString(sequence);
    message += opix::u32ToString(static_cast<uint32_t>(body.size() + kControlHeadBytes));
    message += opix::u32ToString(requestId);
    message += opix::u32ToString(transaction);
    message += body;
    return message;
}

void Control::setTimeout(uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> guard(m_timeoutLock);
    m_timeoutMs = timeoutMs;
}

uint32_t Control::timeout() const
{
    std::lock_guard<std::mutex> guard(m_timeoutLock);
    return m_timeoutMs;
}

int Control::transact(uint32_t requestId, const std::string& body, std::string& reply)
{
    std::string message;
    uint32_t transaction = 0;
    {
        std::lock_guard<std::mutex> guard(m_sendLock);
        m_transaction += 2;
        m_sequence += 1;
        transaction = m_transaction;
        message = buildMessage(m_sequence, requestId, transaction, body);
    }
    std::unique_lock<std::mutex> replyGuard(m_replyLock);
    m_waiting = true;
    m_replyArrived = false;
    m_waitingTransaction = transaction;
    // A message that fails to go out shows as a missing reply.
    if (physical() != nullptr)
        physical()->send(message);
    bool arrived = m_replyCondition.wait_for(replyGuard, std::chrono::milliseconds(timeout()),
                                             [this] { return m_replyArrived; });
    m_waiting = false;
    if (!arrived)
        return kNoReply;
    m_replyArrived = false;
    reply = m_reply;
    return 0;
}

bool Control::isStaleReply(const std::string& message) const
{
    if (message.size() < kControlHeadBytes)
        return false;
    const uint32_t transaction = opix::stringToU32(message.substr(kTransactionOffset, 4));
    return transaction != 0 && transaction != m_waitingTransaction;
}

int32_t Control::onMessage(const std::string& message)
{
    std::unique_lock<std::mutex> guard(m_replyLock);
    if (m_waiting && isStaleReply(message)) {
        // A reply that came too late for an earlier request: the waiting request keeps waiting for its own.
        guard.unlock();
        log().log(0, "Reply to an earlier request. Ignoring it.", opix::ApiLog::SevMessage);
    } else if (m_waiting && message.size() >= kReplyOffsetInMessage) {
        m_reply = message.substr(kReplyOffsetInMessage);
        m_replyArrived = true;
        guard.unlock();
        m_replyCondition.notify_all();
    } else {
        guard.unlock();
        log().log(0, "Unexpected incoming message. Ignoring it.", opix::ApiLog::SevMessage);
    }
    return static_cast<int32_t>(message.size());
}

} // namespace tavol_proto
