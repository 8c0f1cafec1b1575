#include "ReceiveUDP.h"

#include "IUDPConnection.h"
#include "ScanPacket.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <algorithm>
#include <cstdio>

namespace opix {

namespace {
const int kSocketFailure = 6105;
const int kScanIrregularity = 6104;
const int kReceiverInconsistency = 6106;

std::string hex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}
} // namespace

const char ReceiveUDP::kHeartbeat[] = "QTR HEARTBEAT 1234567890";

ReceiveUDP::ReceiveUDP(const std::string& grabberName, IUDPConnection* socket, const std::string& cameraAddress,
                       int cameraPort, int verbosity, int recoveryInterval)
    : m_recoveryInterval(0), m_lost(0), m_rebuilt(0), m_lastNumber(0), m_missingNumber(0), m_socket(socket),
      m_lostInGroup(0), m_totalLost(0), m_totalRebuilt(0), m_count(0), m_deliverIndex(0), m_missingPosition(0),
      m_first(true), m_socketFailed(false), m_verbosity(verbosity), m_dropped(0), m_groupEnded(false),
      m_log(ApiLog::instance()->createSource(grabberName + "ReceiveUDP"))
{
    if (m_socket->connect(cameraAddress.c_str(), cameraPort) != 0) {
        m_log->log(kSocketFailure,
                   "Connect failed (Winsock error code= " + std::to_string(m_socket->getLastError()) + ")",
                   ApiLog::SevError);
        m_socketFailed = true;
        return;
    }
    // A negative interval would size no records and index beyond them: it means no parity, as 0 does.
    m_recoveryInterval = std::max(recoveryInterval, 0);
    m_records.resize(static_cast<size_t>(m_recoveryInterval) + 1);
}

ReceiveUDP::~ReceiveUDP() = default;

int ReceiveUDP::lastSocketError() const { return m_socket->getLastError(); }

void ReceiveUDP::clearBufferCounts()
{
    m_lost = 0;
    m_rebuilt = 0;
}

void ReceiveUDP::receive(PacketRecord& record)
{
    record.length = m_socket->read(record.data.data(), record.capacity, IUDPConnection::kWaitForeverMs);
}

void ReceiveUDP::sendHeartbeat() { m_socket->send(kHeartbeat, kHeartbeatBytes); }

PacketRecord* ReceiveUDP::nextPacket()
{
    if (m_socketFailed)
        return nullptr;
    if (m_recoveryInterval == 0) {
        PacketRecord& record = m_records[0];
        receive(record);
        if (record.length < 0) {
            m_log->log(kSocketFailure,
                       "receive failed (Winsock error code=" + std::to_string(m_socket->getLastError()) + ")",
                       ApiLog::SevWarning);
            return nullptr;
        }
        // A datagram shorter than its head carries no block: it is dropped before assembly, as is any other
        // datagram that is not a data packet.
        if (record.length == 0)
            return nullptr;
        if (record.length < scanpacket::kHeadBytes || scanpacket::type(record.data.data()) != scanpacket::kDataPacket) {
            m_dropped += 1;
            return nullptr;
        }
        return &record;
    }
    if (m_deliverIndex < m_count)
        return &m_records[static_cast<size_t>(m_deliverIndex++)];
    receiveGroup();
    return nullptr;
}

void ReceiveUDP::receiveGroup()
{
    if (m_count == m_recoveryInterval || m_groupEnded) {
        m_count = 0;
        m_deliverIndex = 0;
        m_lostInGroup = 0;
        m_groupEnded = false;
    }
    do {
        PacketRecord& record = m_records[static_cast<size_t>(m_count)];
        receive(record);
        if (record.length < 0)
            m_log->log(kSocketFailure,
                       "receive returned " + std::to_string(record.length) + "(Socket error code= " +
                           std::to_string(m_socket->getLastError()) + ")",
                       ApiLog::SevError);
        // Nothing read (a cancelled wait among them): give the receiver the chance to see a stop request.
        if (record.length <= 0)
            return;
        const uint32_t packetType = scanpacket::type(record.data.data());
        if (record.length < scanpacket::kHeadBytes ||
            (packetType != scanpacket::kDataPacket && packetType != scanpacket::kParityPacket)) {
            m_dropped += 1;
            continue;
        }

        const uint32_t number = scanpacket::number(record.data.data());
        if (number != m_lastNumber + 1 && !m_first) {
            if (m_lastNumber - number < kLatePacketWindow) {
                // A late or repeated packet: its place in the group is taken, or it is rebuilt from parity.
                // It neither turns the numbering back nor takes a record of the group.
                if (m_verbosity >= 2)
                    m_log->log(kScanIrregularity, "Out of order packet(s) " + hex(m_lastNumber) + "->" + hex(number),
                               ApiLog::SevWarning);
                m_dropped += 1;
                continue;
            }
            if (number > m_lastNumber + 1) {
                const uint32_t missing = number - m_lastNumber - 1;
                m_lostInGroup += missing;
                m_totalLost += missing;
                m_lost += missing;
                m_missingNumber = m_lastNumber + 1;
                // Packets held back since an earlier loss of the group stay due for delivery.
                m_missingPosition = m_count;
                if (m_verbosity >= 2 && missing > 1)
                    m_log->log(kScanIrregularity, "Lost packet(s) " + hex(m_lastNumber) + "->" + hex(number),
                               ApiLog::SevWarning);
            }
        }

        // After a recovery the group holds one more data packet, the rebuilt one.
        bool addsDataPacket = packetType == scanpacket::kDataPacket;
        if (packetType == scanpacket::kParityPacket) {
            if (m_lostInGroup > 1) {
                if (m_verbosity >= 2)
                    m_log->log(kScanIrregularity, "Can not recover packet. lost=" + std::to_string(m_lostInGroup),
                               ApiLog::SevError);
            } else if (m_lostInGroup == 1) {
                if (recover()) {
                    addsDataPacket = true;
                    if (m_verbosity >= 2)
                        m_log->log(0, "Recovery OK: ", ApiLog::SevMessage);
                    m_totalRebuilt += 1;
                    m_rebuilt += 1;
                    m_deliverIndex = m_missingPosition;
                    m_missingPosition = 0;
                } else if (m_verbosity >= 2) {
                    m_log->log(kScanIrregularity, "Recovery failed", ApiLog::SevWarning);
                }
            } else {
                m_count = 0;
                m_deliverIndex = 0;
            }
            m_missingNumber = 0;
            m_lostInGroup = 0;
            // The packets held back for the group go on unrepaired; the next packet starts a new group.
            m_groupEnded = true;
        }
        if (addsDataPacket)
            m_count += 1;
        m_first = false;
        m_lastNumber = number;
    } while (m_lostInGroup == 1 && m_count != m_recoveryInterval);
}

bool ReceiveUDP::recover()
{
    const size_t parity = static_cast<size_t>(m_count);
    uint32_t previous = scanpacket::number(m_records[0].data.data());
    bool skipped = false;
    for (size_t i = 1; i <= parity; ++i) {
        const uint32_t number = scanpacket::number(m_records[i].data.data());
        if (number == previous + 1) {
        } else if (!skipped && previous + 1 == m_missingNumber && number == previous + 2) {
            skipped = true;
        } else {
            if (m_verbosity >= 2)
                m_log->log(kReceiverInconsistency, "Recovery Error", ApiLog::SevError);
            return false;
        }
        previous = number;
    }

    PacketRecord& rebuilt = m_records[parity];
    const int32_t length = m_records[0].length;
    for (size_t i = 0; i < parity; ++i) {
        const PacketRecord& data = m_records[i];
        const int32_t end = std::min(std::min(length, data.length), rebuilt.capacity);
        for (int32_t byte = scanpacket::kHeadBytes; byte < end; ++byte)
            rebuilt.data[static_cast<size_t>(byte)] ^= data.data[static_cast<size_t>(byte)];
    }
    scanpacket::writeWord(rebuilt.data.data(), scanpacket::kTypeOffset, scanpacket::kDataPacket);
    rebuilt.length = length;
    // The rebuilt packet takes its place in the group; the packets after the gap move up by one.
    std::rotate(m_records.begin() + m_missingPosition, m_records.begin() + static_cast<long>(parity),
                m_records.begin() + static_cast<long>(parity) + 1);
    return true;
}

} // namespace opix
