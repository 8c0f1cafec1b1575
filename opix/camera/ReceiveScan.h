// Assembles scan stream data packets into scans: follows the scan id, places each block by its block id and
// keeps which blocks of the scan arrived, so that a scan is complete when all its blocks came, in any order,
// and an incomplete scan is ended with the bytes of its missing blocks as its loss (those bytes cleared, so
// that nothing of an earlier scan shows through). Each scan id is handed over at most once: packets of a scan
// already handed over, repeated blocks, blocks outside the scan and empty packets are dropped and counted.
// Works on packet records only, so it is tested without sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace opix {

class LogSource;
struct PacketRecord;

class ReceiveScan {
public:
    // BLOCK_STORED: the scan is not complete yet; NEW_SCAN_RETRY: the packet belongs to a new scan, so the
    // current one ends (hand it over and offer the packet again); SCAN_COMPLETE: every block of the scan is in;
    // NO_SCAN_MEMORY: there is no scan to write into; PACKET_DROPPED: the packet was dropped and counted.
    enum Result { BLOCK_STORED = 0, NEW_SCAN_RETRY = 1, SCAN_COMPLETE = 2, NO_SCAN_MEMORY = 3, PACKET_DROPPED = 4 };
    // How far behind the newest scan a scan id counts as a late or repeated packet rather than a new scan
    // (a camera that starts counting again).
    static constexpr uint32_t kLateScanWindow = 256;

    ReceiveScan(const std::string& grabberName, int verbosity);
    ~ReceiveScan();

    // Starts the next scan in scanData. A scan that had blocks has been handed over by then.
    void setScan(uint8_t* scanData, int32_t scanSize);
    int receiveDataPacket(PacketRecord& record);

    uint32_t scanId() const { return m_scanId; }
    // Bytes of the current scan that never came (set when the scan ends).
    uint32_t bytesLost() const { return m_bytesLost; }
    int32_t payloadSize() const { return m_payloadSize; }
    // The next packet's scan id is adopted and scans handed over before are forgotten (set at construction
    // and by a stop).
    void setResynchronise() { m_resynchronise = true; }
    // Packets dropped since construction: late or repeated, outside the scan, empty or of another size.
    uint32_t droppedPackets() const { return m_droppedPackets; }
    // Whole scans of which no packet came, seen as gaps in the scan ids, since construction.
    uint32_t lostScans() const { return m_lostScans; }

private:
    bool isLate(uint32_t scanId) const;
    int drop(const std::string& reason, uint32_t scanId, uint32_t blockId);
    void adopt(uint32_t scanId, int32_t payloadSize);
    // Ends an incomplete scan: its loss is the bytes of the missing blocks, which are cleared.
    void endIncompleteScan();
    uint32_t blockBytes(uint32_t block) const;
    void copyPayload(const char* packet, uint32_t block);
    std::string hexIds(uint32_t nextBlock, uint32_t scanId, uint32_t blockId) const;

    int m_verbosity;
    uint8_t* m_scanData;
    uint32_t m_scanId;
    uint32_t m_nextBlock;
    // Read by the grabber's status text from the user's thread.
    std::atomic<uint32_t> m_bytesLost;
    int32_t m_scanSize;
    int32_t m_payloadSize;
    std::unique_ptr<LogSource> m_log;
    std::atomic<bool> m_resynchronise;
    // The blocks of the current scan that arrived; grows to the largest scan seen, so scans allocate nothing.
    std::vector<uint8_t> m_received;
    uint32_t m_blockCount;
    uint32_t m_blocksReceived;
    bool m_handedOver;
    uint32_t m_lastHandedOver;
    std::atomic<uint32_t> m_droppedPackets;
    std::atomic<uint32_t> m_lostScans;
};

} // namespace opix
