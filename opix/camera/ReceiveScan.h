// Assembles scan stream data packets into scans: follows the scan id, places each block by its block id and
// counts the bytes of blocks that never came. Works on packet records only, so it is tested without sockets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace opix {

class LogSource;
struct PacketRecord;

class ReceiveScan {
public:
    enum Result { BLOCK_STORED = 0, NEW_SCAN_RETRY = 1, SCAN_COMPLETE = 2, OUT_OF_BOUNDS = 3 };

    ReceiveScan(const std::string& grabberName, int verbosity);
    ~ReceiveScan();

    void setScan(uint8_t* scanData, int32_t scanSize);
    int receiveDataPacket(PacketRecord& record);

    uint32_t scanId() const { return m_scanId; }
    uint32_t bytesLost() const { return m_bytesLost; }
    int32_t payloadSize() const { return m_payloadSize; }
    // The next packet's scan id is adopted (set at construction and by a stop).
    void setResynchronise() { m_resynchronise = true; }

private:
    bool copyPayload(const char* packet);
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
};

} // namespace opix
