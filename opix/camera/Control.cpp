#include "Control.h"

#include "ControlProtocolConstants.h"
#include "CtrlContent.h"
#include "Physical.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace tavol_proto {

Control::Control(const std::string& name, uint32_t timeoutMs)
    : UpperProtocol(kControlChannel, name + "-ctrl_proto"), m_sequence(0), m_transaction(0), m_waiting(false),
      m_replyArrived(false), m_waitingRequestId(0), m_ackMatch(AckMatch::AnyRequest), m_timeoutMs(timeoutMs)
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

std::string Control::nextMessage(uint32_t requestId, const std::string& body)
{
    std::lock_guard<std::mutex> guard(m_sendLock);
    m_transaction += 2;
    m_sequence += 1;
    return buildMessage(m_sequence, requestId, m_transaction, body);
}

int Control::transact(uint32_t requestId, const std::string& body, std::string& reply)
{
    return transact(requestId, body, reply, std::vector<uint32_t>());
}

int Control::transact(uint32_t requestId, const std::string& body, std::string& reply,
                      const std::vector<uint32_t>& awaitedReplyIds, AckMatch ackMatch)
{
    const std::string message = nextMessage(requestId, body);
    // A reply to an earlier request that timed out may already wait on the channel: read now, while no
    // request waits, it is logged as unexpected and dropped instead of being taken for this request's.
    if (physical() != nullptr)
        physical()->readWaiting();
    std::unique_lock<std::mutex> replyGuard(m_replyLock);
    m_waiting = true;
    m_replyArrived = false;
    m_waitingRequestId = requestId;
    m_awaitedReplyIds = awaitedReplyIds;
    m_ackMatch = ackMatch;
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

bool Control::isAwaited(const std::string& message) const
{
    if (namesAnotherRequest(message))
        return false;
    if (m_awaitedReplyIds.empty())
        return true;
    if (message.size() < kReplyOffsetInMessage + 4)
        return false;
    const uint32_t id = opix::stringToU32(message.substr(kReplyOffsetInMessage, 4));
    return std::find(m_awaitedReplyIds.begin(), m_awaitedReplyIds.end(), id) != m_awaitedReplyIds.end();
}

// An acknowledgement names the request it answers in the first word of its body. One that names another
// request is most likely the late answer to a request that timed out; taken here, it would fail a request
// that the camera is still answering.
bool Control::namesAnotherRequest(const std::string& message) const
{
    uint32_t id = 0;
    uint32_t acknowledged = 0;
    return m_ackMatch == AckMatch::ThisRequest && opix::readU32(message, kReplyOffsetInMessage, id) &&
           id == opix::ctrl::CTRL_MSG_ACK &&
           opix::readU32(message, kReplyOffsetInMessage + opix::ctrl::kReplyBodyOffset, acknowledged) &&
           acknowledged != m_waitingRequestId;
}

void Control::dropUnawaited(const std::string& message, uint32_t waitingRequestId)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << "Control - transact - ";
    uint32_t id = 0;
    uint32_t acknowledged = 0;
    if (!opix::readU32(message, kReplyOffsetInMessage, id))
        text << "reply 0x?";
    else if (id == opix::ctrl::CTRL_MSG_ACK &&
             opix::readU32(message, kReplyOffsetInMessage + opix::ctrl::kReplyBodyOffset, acknowledged))
        text << "acknowledgement of request 0x" << acknowledged;
    else
        text << "reply 0x" << id;
    text << " is not awaited by request 0x" << waitingRequestId << ". Ignoring it.";
    log().log(0, text.str(), opix::ApiLog::SevMessage);
}

int32_t Control::onMessage(const std::string& message)
{
    std::unique_lock<std::mutex> guard(m_replyLock);
    if (m_waiting && message.size() >= kReplyOffsetInMessage && isAwaited(message)) {
        m_reply = message.substr(kReplyOffsetInMessage);
        m_replyArrived = true;
        guard.unlock();
        m_replyCondition.notify_all();
    } else if (m_waiting && message.size() >= kReplyOffsetInMessage) {
        // Most likely the late reply to a request that timed out: the waiting request waits on for its own.
        const uint32_t waitingRequestId = m_waitingRequestId;
        guard.unlock();
        dropUnawaited(message, waitingRequestId);
    } else {
        guard.unlock();
        log().log(0, "Unexpected incoming message. Ignoring it.", opix::ApiLog::SevMessage);
    }
    return static_cast<int32_t>(message.size());
}

} // namespace tavol_proto
