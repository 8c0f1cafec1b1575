// The request layer of the control protocol (logical channel 0x100): numbers and sends one request and waits
// for the next control message as its reply. A reply that carries the transaction number of another request
// came too late for that one and is dropped; a camera that answers with transaction number 0 is taken at its
// word. There is one reply slot, so a camera object must issue one request at a time.
#pragma once

#include "UpperProtocol.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace tavol_proto {

class Control : public UpperProtocol {
public:
    static constexpr int kNoReply = -100;

    Control(const std::string& name, uint32_t timeoutMs);

    // 0 and the reply (id, transaction, body) when one arrived within the time-out, else -100 with reply
    // untouched.
    int transact(uint32_t requestId, const std::string& body, std::string& reply);
    void setTimeout(uint32_t timeoutMs);
    uint32_t timeout() const;

    int32_t onMessage(const std::string& message) override;

    // The control message transact sends: 0x100, sequence, body length + 20, id, transaction, body.
    static std::string buildMessage(uint32_t sequence, uint32_t requestId, uint32_t transaction,
                                    const std::string& body);

private:
    static constexpr size_t kTransactionOffset = 16;

    bool isStaleReply(const std::string& message) const;

    std::mutex m_sendLock;
    uint32_t m_sequence;
    uint32_t m_transaction;
    std::mutex m_replyLock;
    bool m_waiting;
    bool m_replyArrived;
    std::string m_reply;
    uint32_t m_waitingTransaction;
    std::condition_variable m_replyCondition;
    // Written by the caller's thread and by the "protocol timeout" parameter while a reader runs.
    mutable std::mutex m_timeoutLock;
    uint32_t m_timeoutMs;
};

} // namespace tavol_proto
