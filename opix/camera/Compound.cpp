/*
 * Cuts a long message into numbered datagrams and joins incoming ones back into a message.
 * sendSegmented sends what segment builds, with a pause after each datagram. onMessage tracks one
 * incoming message at a time through m_inProgress, m_lastSegment and m_assembled, and gives the
 * finished text to the physical layer's onData. Those three fields have no lock, so onMessage must
 * not run on two threads at once.
 */
#include "Compound.h"

#include "ControlProtocolConstants.h"
#include "Physical.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tavol_proto {

Compound::Compound(const std::string& name, uint32_t timeoutMs)
    : UpperProtocol(kCompoundChannel, name + "-compound_proto"), m_inProgress(false), m_lastSegment(0),
      m_timeoutMs(timeoutMs)
{
}

// Meant for messages above 1180 bytes, since the last-segment bit is set only after a first
// segment was cut. For 3000 bytes the payloads are 1180, 1180 and 640, the indexes 0, 1 and
// 0x80000002, and the datagram lengths 1200, 1200 and 660.
std::vector<std::string> Compound::segment(const std::string& message)
{
    std::vector<std::string> datagrams;
    const uint32_t length = static_cast<uint32_t>(message.size());
    // Each segment repeats the message's own sequence number, the second word of its head, so the
    // message must begin with a complete head.
    const uint32_t sequence = opix::stringToU32(message.substr(4, 4));
    uint32_t index = 0;
    uint32_t datagramLength = kMaxDatagramBytes;
    uint32_t offset = 0;
    while (offset < length) {
        uint32_t payloadBytes = std::min(kMaxSegmentPayloadBytes, length - offset);
        std::string datagram;
        datagram.reserve(kSegmentHeadBytes + payloadBytes);
        datagram += opix::u32ToString(kCompoundChannel);
        datagram += opix::u32ToString(sequence);
        datagram += opix::u32ToString(length);
        datagram += opix::u32ToString(index);
        datagram += opix::u32ToString(datagramLength);
        datagram.append(message, offset, payloadBytes);
        datagrams.push_back(datagram);
        index += 1;
        offset += payloadBytes;
        if (length - offset <= kMaxSegmentPayloadBytes) {
            index |= kLastSegmentBit;
            datagramLength = length - offset + kSegmentHeadBytes;
        }
    }
    return datagrams;
}

int Compound::sendSegmented(const std::string& message)
{
    // Held through the pauses too, so that segments of two messages never mix; three segments keep
    // it for at least 150 ms.
    std::lock_guard<std::mutex> guard(m_sendLock);
    for (const std::string& datagram : segment(message)) {
        if (physical() != nullptr)
            physical()->send(datagram);
        // The camera takes segments at this pace only.
        std::this_thread::sleep_for(std::chrono::milliseconds(kSegmentPauseMs));
    }
    return 0;
}

void Compound::startMessage(const std::string& payload)
{
    m_lastSegment = 0;
    m_assembled = payload;
    m_inProgress = true;
}

bool Compound::append(const std::string& payload)
{
    if (m_assembled.size() + payload.size() > kMaxMessageBytes) {
        log().log(0,
                  "Compound - onMessage - message longer than " + std::to_string(kMaxMessageBytes) +
                      " bytes dropped.",
                  opix::ApiLog::SevWarning);
        m_inProgress = false;
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(m_assembled);
        return false;
    }
    m_assembled += payload;
    m_lastSegment += 1;
    return true;
}

int32_t Compound::onMessage(const std::string& segment)
{
    if (segment.size() < kSegmentHeadBytes)
        return static_cast<int32_t>(segment.size());
    const uint32_t index = opix::stringToU32(segment.substr(12, 4));
    const std::string payload = segment.substr(kSegmentHeadBytes);
    // Segments count up without gaps: after 0 and 1, m_lastSegment is 1 and 0x80000002 completes
    // the message, its position being 2.
    const uint32_t position = index & ~kLastSegmentBit;
    if (!m_inProgress) {
        if (index == 0)
            startMessage(payload);
    } else if ((index & kLastSegmentBit) != 0 && position == m_lastSegment + 1) {
        if (!append(payload))
            return static_cast<int32_t>(segment.size());
        // The state is reset before the message is passed on, so the next segment 0 starts afresh.
        m_inProgress = false;
        std::string message;
        message.swap(m_assembled);
        if (physical() != nullptr)
            physical()->onData(message);
    } else if (index == 0) {
        // A new segment 0 discards the unfinished message.
        startMessage(payload);
    } else if (index == m_lastSegment + 1) {
        append(payload);
    } else {
        // The partial message is kept: after 0, a segment 2 is ignored but a late 1 still fits. A
        // repeated segment 1 ends up here as well.
        log().log(0,
                  "Packets lost in compound message. Last segment id: " + std::to_string(m_lastSegment) +
                      " Incoming segment id: " + std::to_string(index),
                  opix::ApiLog::SevMessage);
    }
    return static_cast<int32_t>(segment.size());
}

} // namespace tavol_proto
