// Reads the scan stream's datagrams from the grabber's data socket: numbers packets, holds back a parity
// group while exactly one of its packets is missing, rebuilds that packet from the parity packet, and sends
// the heartbeats. Works on an IUDPConnection, so a test hands it datagrams without a network.
#pragma once

#include "PacketRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace opix {

class IUDPConnection;
class LogSource;

class ReceiveUDP {
public:
    static const char kHeartbeat[];
    static constexpr int kHeartbeatBytes = 20;
    // How far behind the last packet number a packet counts as late or repeated rather than as a stream that
    // numbers anew (parity groups only).
    static constexpr uint32_t kLatePacketWindow = 1024;

    ReceiveUDP(const std::string& grabberName, IUDPConnection* socket, const std::string& cameraAddress,
               int cameraPort, int verbosity, int recoveryInterval);
    virtual ~ReceiveUDP();

    // Reads one datagram into the record without a time limit; its length becomes the read's result.
    virtual void receive(PacketRecord& record);
    // The next data packet to assemble, or null (nothing this time; call again).
    PacketRecord* nextPacket();
    void sendHeartbeat();

    bool socketFailed() const { return m_socketFailed; }
    uint32_t lost() const { return m_lost; }
    uint32_t rebuilt() const { return m_rebuilt; }
    void clearBufferCounts();
    uint32_t totalLost() const { return m_totalLost; }
    uint32_t totalRebuilt() const { return m_totalRebuilt; }
    int recoveryInterval() const { return m_recoveryInterval; }
    int lastSocketError() const;
    // Datagrams dropped since construction: too short, of another type, or late (parity groups only).
    uint32_t droppedPackets() const { return m_dropped; }

private:
    void receiveGroup();
    bool recover();

    int m_recoveryInterval;
    uint32_t m_lost;
    uint32_t m_rebuilt;
    uint32_t m_lastNumber;
    uint32_t m_missingNumber;
    IUDPConnection* m_socket;
    std::vector<PacketRecord> m_records;
    uint32_t m_lostInGroup;
    // Read by the grabber's status text from the user's thread.
    std::atomic<uint32_t> m_totalLost;
    std::atomic<uint32_t> m_totalRebuilt;
    int m_count;
    int m_deliverIndex;
    int m_missingPosition;
    bool m_first;
    bool m_socketFailed;
    int m_verbosity;
    std::atomic<uint32_t> m_dropped;
    // A parity packet ended the group before it was full.
    bool m_groupEnded;
    std::unique_ptr<LogSource> m_log;
};

} // namespace opix
