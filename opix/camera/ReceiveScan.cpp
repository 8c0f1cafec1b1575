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
      m_payloadSize(-1), m_log(ApiLog::instance()->createSource(grabberName + "ReceiveScan")), m_resynchronise(true)
{
}

ReceiveScan::~ReceiveScan() = default;

std::string ReceiveScan::hexIds(uint32_t nextBlock, uint32_t scanId, uint32_t blockId) const
{
    return hex(m_scanId) + ":" + hex(nextBlock) + " - " + hex(scanId) + ":" + hex(blockId);
}

void ReceiveScan::setScan(uint8_t* scanData, int32_t scanSize)
{
    if (scanData == nullptr)
        m_log->log(kReceiverInconsistency, "scanData==NULL in setScan", ApiLog::SevError);
    m_scanData = scanData;
    m_scanSize = scanSize;
    m_payloadSize = -1;
    m_nextBlock = 0;
    m_bytesLost = 0;
    if (!m_resynchronise)
        m_scanId += 1;
}

int ReceiveScan::receiveDataPacket(PacketRecord& record)
{
    char* packet = record.data.data();
    const uint32_t scan = scanpacket::scanId(packet);
    const uint32_t block = scanpacket::blockId(packet);
    if (m_resynchronise)
        m_scanId = scan;

    const int32_t payloadSize = record.length - scanpacket::kHeadBytes;
    if (m_payloadSize == -1) {
        m_payloadSize = payloadSize;
    } else if (payloadSize != m_payloadSize) {
        if (m_verbosity >= 2)
            m_log->log(0, " Detected change in payload size: " + std::to_string(m_payloadSize) + "->" +
                              std::to_string(payloadSize), ApiLog::SevMessage);
        m_payloadSize = payloadSize;
    }

    uint32_t effectiveScan = scan;
    uint32_t effectiveBlock = block;
    if (scan == scanpacket::kNoScanId) {
        if (m_verbosity >= 2)
            m_log->log(0, "Recovered packet: " + hex(m_scanId) + ":" + hex(m_nextBlock), ApiLog::SevMessage);
        effectiveScan = m_scanId;
        effectiveBlock = m_nextBlock;
        scanpacket::writeWord(packet, scanpacket::kScanIdOffset, effectiveScan);
        scanpacket::writeWord(packet, scanpacket::kBlockIdOffset, effectiveBlock);
    }

    if (effectiveScan == m_scanId || m_resynchronise) {
        m_resynchronise = false;
        const uint32_t payload = static_cast<uint32_t>(m_payloadSize);
        if (m_nextBlock < effectiveBlock) {
            m_bytesLost = m_bytesLost + (effectiveBlock - m_nextBlock) * payload;
            if (m_verbosity >= 2)
                m_log->log(kScanIrregularity, "BID lost: " + hexIds(m_nextBlock, effectiveScan, effectiveBlock),
                           ApiLog::SevWarning);
        } else if (m_nextBlock > effectiveBlock) {
            if (m_verbosity >= 2)
                m_log->log(kScanIrregularity,
                           "blockID jump back: " + hex(m_scanId) + ":" + hex(m_nextBlock - 1) + "-" +
                               hex(effectiveScan) + ":" + hex(effectiveBlock) + "\n",
                           ApiLog::SevWarning);
        }
        // Scan sizes and block offsets are compared in 64 bits, so that a huge block id cannot wrap into the
        // scan.
        const uint64_t end = (static_cast<uint64_t>(effectiveBlock) + 1) * payload;
        int result = static_cast<uint64_t>(static_cast<uint32_t>(m_scanSize)) <= end ? SCAN_COMPLETE : BLOCK_STORED;
        if (!copyPayload(packet))
            result = OUT_OF_BOUNDS;
        m_nextBlock = effectiveBlock + 1;
        return result;
    }

    if (m_verbosity >= 2) {
        if (effectiveScan == 0)
            m_log->log(0, "SID reset: " + hexIds(m_nextBlock, effectiveScan, effectiveBlock), ApiLog::SevMessage);
        else
            m_log->log(kScanIrregularity, "SID change: " + hexIds(m_nextBlock, effectiveScan, effectiveBlock),
                       ApiLog::SevWarning);
    }
    m_bytesLost = static_cast<uint32_t>(m_scanSize);
    m_resynchronise = true;
    return NEW_SCAN_RETRY;
}

bool ReceiveScan::copyPayload(const char* packet)
{
    if (m_scanData == nullptr) {
        if (m_verbosity >= 2)
            m_log->log(kReceiverInconsistency, "currentScan == NULL in copyPayload", ApiLog::SevFatal);
        return false;
    }
    const uint32_t block = scanpacket::blockId(packet);
    const uint64_t payload = static_cast<uint64_t>(std::max<int32_t>(m_payloadSize, 0));
    const uint64_t scanSize = static_cast<uint64_t>(std::max<int32_t>(m_scanSize, 0));
    const uint64_t offset = block * payload;
    if (offset < scanSize) {
        std::memcpy(m_scanData + offset, packet + scanpacket::kHeadBytes,
                    static_cast<size_t>(std::min(payload, scanSize - offset)));
        return true;
    }
    if (m_verbosity >= 2)
        m_log->log(kScanIrregularity,
                   "Out of bound BID in receiveDataPacket blockID=" + std::to_string(block) +
                       " payloadSize=" + std::to_string(m_payloadSize) + " scanSize=" + std::to_string(m_scanSize),
                   ApiLog::SevFatal);
    return false;
}

} // namespace opix
