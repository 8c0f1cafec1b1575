/*
 * Sorts the data packets of a scan stream into the buffer given by setScan. The caller offers
 * packets to receiveDataPacket; after SCAN_COMPLETE or NEW_SCAN_RETRY it reads the loss, calls
 * setScan with the next buffer and, for a retry, offers the same packet again. The first accepted
 * packet of a scan fixes its id, payload size and block count, and the later ones are checked
 * against these.
 */
#include "ReceiveScan.h"

#include "PacketRecord.h"
#include "ScanPacket.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace opix {

namespace {
const int kScanIrregularity = 6104;
const int kReceiverInconsistency = 6106;

std::string hex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}
} // namespace

ReceiveScan::ReceiveScan(const std::string& grabberName, int verbosity)
    : m_verbosity(verbosity), m_scanData(nullptr), m_scanId(0), m_nextBlock(0), m_bytesLost(0), m_scanSize(-1),
      m_payloadSize(-1), m_log(ApiLog::instance()->createSource(grabberName + "ReceiveScan")), m_resynchronise(true),
      m_blockCount(0), m_blocksReceived(0), m_handedOver(false), m_lastHandedOver(0), m_droppedPackets(0),
      m_lostScans(0)
{
}

ReceiveScan::~ReceiveScan() = default;

std::string ReceiveScan::hexIds(uint32_t nextBlock, uint32_t scanId, uint32_t blockId) const
{
    // Current scan and expected block come first, then those of the packet, in hexadecimal: 5:2 -
    // 6:0 means block 2 of scan 5 was due and block 0 of scan 6 came.
    return hex(m_scanId) + ":" + hex(nextBlock) + " - " + hex(scanId) + ":" + hex(blockId);
}

void ReceiveScan::setScan(uint8_t* scanData, int32_t scanSize)
{
    if (scanData == nullptr)
        m_log->log(kReceiverInconsistency, "scanData==NULL in setScan", ApiLog::SevError);
    // A buffer replaced before any block arrived was no scan, so its id is neither marked as
    // handed over nor advanced.
    const bool scanEnded = m_blocksReceived > 0;
    if (scanEnded) {
        m_handedOver = true;
        m_lastHandedOver = m_scanId;
    }
    m_scanData = scanData;
    m_scanSize = scanSize;
    m_payloadSize = -1;
    m_nextBlock = 0;
    m_bytesLost = 0;
    m_blockCount = 0;
    m_blocksReceived = 0;
    // The next id in sequence is expected, 6 after 5. With a resynchronisation pending the id
    // stays, as the next packet's id will be taken anyway.
    if (scanEnded && !m_resynchronise)
        m_scanId += 1;
}

bool ReceiveScan::isLate(uint32_t scanId) const
{
    // Unsigned subtraction measures how far the id lies behind, also across the wrap to 0. With
    // 1000 handed over, 990 is 10 behind and late, 1001 wraps to a huge distance and is new, and 0
    // is 1000 behind, outside the window of 256, so it counts as a restart.
    if (m_handedOver && m_lastHandedOver - scanId < kLateScanWindow)
        return true;
    // Covers the time after a resynchronisation, when no handed over id is known: a straggler of
    // the previous scan must not end the one in progress.
    return m_blocksReceived > 0 && scanId != m_scanId && m_scanId - scanId < kLateScanWindow;
}

int ReceiveScan::drop(const std::string& reason, uint32_t scanId, uint32_t blockId)
{
    // Counted at any verbosity; only the log entry depends on it.
    m_droppedPackets += 1;
    if (m_verbosity >= 2)
        m_log->log(kScanIrregularity, reason + hexIds(m_nextBlock, scanId, blockId), ApiLog::SevWarning);
    return PACKET_DROPPED;
}

void ReceiveScan::adopt(uint32_t scanId, int32_t payloadSize)
{
    m_scanId = scanId;
    m_payloadSize = payloadSize;
    const uint32_t payload = static_cast<uint32_t>(payloadSize);
    // Rounds up: a scan of 10000 bytes with a payload of 4000 gives 13999 / 4000 = 3 blocks.
    m_blockCount = (static_cast<uint32_t>(m_scanSize) + payload - 1) / payload;
    if (m_received.size() < m_blockCount)
        m_received.resize(m_blockCount);
    // The vector never shrinks, so entries past m_blockCount may be left from a larger scan; loops
    // over it must stop at m_blockCount.
    std::fill(m_received.begin(), m_received.begin() + m_blockCount, 0);
    m_blocksReceived = 0;
    m_nextBlock = 0;
}

// Full payload except for the last block: with 10000 and 4000, block 2 has 2000 bytes. The block
// must be below m_blockCount, or the subtraction would wrap.
uint32_t ReceiveScan::blockBytes(uint32_t block) const
{
    const uint32_t payload = static_cast<uint32_t>(m_payloadSize);
    return std::min(payload, static_cast<uint32_t>(m_scanSize) - block * payload);
}

void ReceiveScan::endIncompleteScan()
{
    uint32_t lost = 0;
    for (uint32_t block = 0; block < m_blockCount; ++block) {
        if (m_received[block] != 0)
            continue;
        const uint32_t bytes = blockBytes(block);
        std::memset(m_scanData + static_cast<size_t>(block) * static_cast<uint32_t>(m_payloadSize), 0, bytes);
        lost += bytes;
    }
    // Stored once with the full sum, so that the status text on another thread does not see a
    // partial count.
    m_bytesLost = lost;
}

void ReceiveScan::copyPayload(const char* packet, uint32_t block)
{
    std::memcpy(m_scanData + static_cast<size_t>(block) * static_cast<uint32_t>(m_payloadSize),
                packet + scanpacket::kHeadBytes, blockBytes(block));
}

int ReceiveScan::receiveDataPacket(PacketRecord& record)
{
    char* packet = record.data.data();
    uint32_t scan = scanpacket::scanId(packet);
    uint32_t block = scanpacket::blockId(packet);
    if (m_scanData == nullptr || m_scanSize <= 0) {
        if (m_verbosity >= 2)
            m_log->log(kReceiverInconsistency, "currentScan == NULL in copyPayload", ApiLog::SevFatal);
        return NO_SCAN_MEMORY;
    }
    const int32_t payloadSize = record.length - scanpacket::kHeadBytes;
    if (payloadSize <= 0)
        return drop("Dropped packet without payload: ", scan, block);
    // Reads and clears the request in one step, so it serves one packet. An empty packet was
    // dropped above and leaves it pending.
    const bool resynchronising = m_resynchronise.exchange(false);
    if (resynchronising)
        m_handedOver = false;

    // A packet marked kNoScanId takes the place expected next, and both ids are written into its
    // record so that the record names that place.
    if (scan == scanpacket::kNoScanId) {
        if (m_verbosity >= 2)
            m_log->log(0, "Recovered packet: " + hex(m_scanId) + ":" + hex(m_nextBlock), ApiLog::SevMessage);
        scan = m_scanId;
        block = m_nextBlock;
        scanpacket::writeWord(packet, scanpacket::kScanIdOffset, scan);
        scanpacket::writeWord(packet, scanpacket::kBlockIdOffset, block);
    } else if (isLate(scan)) {
        return drop("Dropped late or repeated packet: ", scan, block);
    }
    // Compared in 64 bits, so that a huge block id cannot wrap into the scan.
    if (static_cast<uint64_t>(block) * static_cast<uint32_t>(payloadSize) >= static_cast<uint32_t>(m_scanSize)) {
        if (m_verbosity >= 2)
            m_log->log(kScanIrregularity,
                       "Out of bound BID in receiveDataPacket blockID=" + std::to_string(block) +
                           " payloadSize=" + std::to_string(payloadSize) + " scanSize=" + std::to_string(m_scanSize),
                       ApiLog::SevWarning);
        return drop("Dropped packet outside the scan: ", scan, block);
    }

    if (m_blocksReceived > 0) {
        // The packet is not stored here; it starts the next scan when offered again after setScan.
        // Packets that are late or out of bounds were dropped before this point and so cannot end
        // the scan.
        if (scan != m_scanId) {
            if (m_verbosity >= 2)
                m_log->log(kScanIrregularity, "SID change: " + hexIds(m_nextBlock, scan, block), ApiLog::SevWarning);
            endIncompleteScan();
            return NEW_SCAN_RETRY;
        }
        // Block positions are multiples of the payload size, so a packet of another size would
        // land at the wrong offset. This holds for the last block too: it must come at full size,
        // and blockBytes cuts off the surplus.
        if (payloadSize != m_payloadSize)
            return drop("Dropped packet of payload size " + std::to_string(payloadSize) + " in a scan of payload size " +
                            std::to_string(m_payloadSize) + ": ",
                        scan, block);
    } else {
        // While resynchronising, a different id is no gap. Otherwise, when 6 was expected and 8
        // comes, scans 6 and 7 are added as lost; a jump of 256 or more, or backwards, is not
        // counted.
        if (scan != m_scanId && !resynchronising) {
            if (m_verbosity >= 2) {
                if (scan == 0)
                    m_log->log(0, "SID reset: " + hexIds(m_nextBlock, scan, block), ApiLog::SevMessage);
                else
                    m_log->log(kScanIrregularity, "SID change: " + hexIds(m_nextBlock, scan, block),
                               ApiLog::SevWarning);
            }
            // The scans between the expected id and this one never came.
            if (scan - m_scanId < kLateScanWindow)
                m_lostScans += scan - m_scanId;
        }
        adopt(scan, payloadSize);
    }

    if (m_received[block] != 0)
        return drop("Dropped repeated block: ", scan, block);
    // A gap is only logged, since the skipped blocks may still come. If block 4 arrives when 2 is
    // due, it is stored and 5 is expected; block 2 is then logged as a jump back but stored as
    // well.
    if (m_nextBlock < block) {
        if (m_verbosity >= 2)
            m_log->log(kScanIrregularity, "BID lost: " + hexIds(m_nextBlock, scan, block), ApiLog::SevWarning);
    } else if (m_nextBlock > block && m_verbosity >= 2) {
        m_log->log(kScanIrregularity,
                   "blockID jump back: " + hex(m_scanId) + ":" + hex(m_nextBlock - 1) + "-" + hex(scan) + ":" +
                       hex(block) + "\n",
                   ApiLog::SevWarning);
    }
    copyPayload(packet, block);
    m_received[block] = 1;
    m_blocksReceived += 1;
    m_nextBlock = block + 1;
    // Completion goes by the number of different blocks, not by the last block id, so a scan of
    // one block is complete with its first packet.
    if (m_blocksReceived < m_blockCount)
        return BLOCK_STORED;
    m_bytesLost = 0;
    return SCAN_COMPLETE;
}

} // namespace opix
