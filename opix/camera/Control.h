// The request layer of the control protocol (logical channel 0x100): numbers and sends one request and waits
// for the next control message as its reply. Replies are never matched by their transaction number: a camera
// may echo the request's, send 0 or count its replies itself. A reply that came after its request timed out
// is kept from the next request in two ways that hold for any numbering: whatever already waits on the
// channel is read away before a request goes out, and a reply whose id the waiting request does not await
// is dropped while that request waits on, and so is an acknowledgement that names another request in its
// body when the waiting request takes only its own. There is one reply slot, so a camera object must issue
// one request at a time.
#pragma once

#include "UpperProtocol.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavol_proto {

class Control : public UpperProtocol {
public:
    static constexpr int kNoReply = -100;

    // Which acknowledgements (CTRL_MSG_ACK) a request takes: any, or only one whose body names it.
    enum class AckMatch { AnyRequest, ThisRequest };

    Control(const std::string& name, uint32_t timeoutMs);

    // 0 and the reply (id, transaction, body) when one arrived within the time-out, else -100 with reply
    // untouched. Any reply id is taken.
    int transact(uint32_t requestId, const std::string& body, std::string& reply);
    // As above, taking only a reply whose id is one of awaitedReplyIds (all of them when it is empty).
    int transact(uint32_t requestId, const std::string& body, std::string& reply,
                 const std::vector<uint32_t>& awaitedReplyIds, AckMatch ackMatch = AckMatch::AnyRequest);
    void setTimeout(uint32_t timeoutMs);
    uint32_t timeout() const;

    int32_t onMessage(const std::string& message) override;

    // The control message transact sends: 0x100, sequence, body length + 20, id, transaction, body.
    static std::string buildMessage(uint32_t sequence, uint32_t requestId, uint32_t transaction,
                                    const std::string& body);

private:
    std::string nextMessage(uint32_t requestId, const std::string& body);
    bool isAwaited(const std::string& message) const;
    bool namesAnotherRequest(const std::string& message) const;
    void dropUnawaited(const std::string& message, uint32_t waitingRequestId);

    std::mutex m_sendLock;
    uint32_t m_sequence;
    uint32_t m_transaction;
    std::mutex m_replyLock;
    bool m_waiting;
    bool m_replyArrived;
    std::string m_reply;
    uint32_t m_waitingRequestId;
    std::vector<uint32_t> m_awaitedReplyIds;
    AckMatch m_ackMatch;
    std::condition_variable m_replyCondition;
    // Written by the caller's thread and by the "protocol timeout" parameter while a reader runs.
    mutable std::mutex m_timeoutLock;
    uint32_t m_timeoutMs;
};

} // namespace tavol_proto
