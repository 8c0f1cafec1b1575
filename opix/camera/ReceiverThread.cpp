/*
 * Runs the receive loop that turns packets from m_udp into scans in m_currentBuffer. Each data
 * packet goes to m_scan, whose result decides whether the scan at m_scanIndex is closed by
 * handOver(). handOver() records the scan's id and loss, then moves to the next scan or exchanges
 * the full buffer for another through m_fifo. The loop ends when m_running turns false, either
 * from outside or through stopByItself(). The current buffer is kept between runs, so a later run
 * continues with it.
 */
#include "ReceiverThread.h"

#include "BufferFifo.h"
#include "IUDPConnection.h"
#include "ThreadName.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/OpixBuffer.h"

#include <cstring>

namespace opix {

namespace {
const int kScanIrregularity = 6104;
const int kSocketFailure = 6105;
const int kReceiverInconsistency = 6106;
const uint32_t kFifoFullLogPauseMs = 1000;
const uint32_t kLostScanId = 0xFFFFFFFFu;

// Cut to 32 bits, the count starts again from 0 after about 49.7 days, so users must allow for a
// value smaller than the last one.
uint32_t tickCountMs()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
} // namespace

// Building m_udp already connects the socket, so the socket must be open by now. A failed connect
// shows only when run() checks socketFailed().
ReceiverThread::ReceiverThread(const std::string& grabberName, BufferFifo* fifo, const std::string& cameraAddress,
                               int cameraPort, IUDPConnection* socket, int32_t scanSize, int recoveryInterval,
                               int verbosity, int heartbeatIntervalS)
    : m_running(false), m_udp(grabberName, socket, cameraAddress, cameraPort, verbosity, recoveryInterval),
      m_scan(grabberName, verbosity), m_fifo(fifo), m_scanSize(scanSize), m_currentBuffer(nullptr),
      m_log(ApiLog::instance()->createSource(grabberName + "FGEthReceiverThread")),
      m_heartbeatIntervalS(heartbeatIntervalS), m_verbosity(verbosity), m_lastFifoFullMs(0), m_scanIndex(0),
      m_bytesLost(0), m_socket(socket), m_reportedDropped(0), m_reportedLostScans(0)
{
}

ReceiverThread::~ReceiverThread() { wait(); }

// Needs a current buffer and an m_scanIndex below its scan count.
void ReceiverThread::startScan() { m_scan.setScan(m_currentBuffer->getWritePointer(m_scanIndex), m_scanSize); }

void ReceiverThread::run()
{
    setThreadName("ReceiverThread");
    m_scanIndex = 0;
    if (m_udp.socketFailed()) {
        m_log->log(kSocketFailure,
                   "Receiver Thread stopped as UDP socket failed to init. (Winsock error code=" +
                       std::to_string(m_udp.lastSocketError()) + ")",
                   ApiLog::SevFatal);
        m_fifo->setError(kSocketFailure);
        return;
    }
    // A buffer left from an earlier run is filled again from its first scan. Only a receiver
    // without one asks the ring.
    if (m_currentBuffer == nullptr && m_fifo->acquire(&m_currentBuffer, -1) != 0)
        return;
    startScan();
    // Packets lost in an earlier run must not be charged to the first buffer of this one.
    m_udp.clearBufferCounts();
    m_heartbeatStart = std::chrono::steady_clock::now();

    while (m_running) {
        PacketRecord* packet = m_udp.nextPacket();
        // Null also means a cancelled or empty read, so going round again is what lets the loop
        // notice a cleared m_running.
        if (packet == nullptr)
            continue;
        int result = m_scan.receiveDataPacket(*packet);
        // The packet belongs to a later scan and was not used. The present scan is closed first,
        // then the same packet is offered to the scan that handOver() set up.
        if (result == ReceiveScan::NEW_SCAN_RETRY) {
            handOver();
            // handOver() may have stopped the run without preparing a new scan, so the packet has
            // nowhere to go.
            if (!m_running)
                break;
            result = m_scan.receiveDataPacket(*packet);
            if (result == ReceiveScan::NEW_SCAN_RETRY) {
                m_log->log(kReceiverInconsistency, "Received NEW_SCAN_RETRY twice!", ApiLog::SevFatal);
                stopByItself(kReceiverInconsistency);
                m_socket->cancelRead();
                m_scan.setResynchronise();
            }
        }
        if (result == ReceiveScan::SCAN_COMPLETE)
            handOver();
        if (result == ReceiveScan::NO_SCAN_MEMORY) {
            // Nothing to assemble into: the buffer stays the receiver's, and the user learns why it ended.
            m_log->log(kScanIrregularity, "Receiver has no scan to fill. Stopping!", ApiLog::SevFatal);
            m_fifo->setError(kScanIrregularity);
            return;
        }
    }
    // Every scan of the buffer needs defined contents before the acquire below hands it over.
    markRemainingScansLost();
    // Gives up when the grabber stops and no slot is free: the buffer stays this receiver's current one.
    OpixBuffer* next = nullptr;
    if (m_fifo->acquire(&next, -1) == 0)
        m_currentBuffer = next;
}

void ReceiverThread::stopByItself(int reason)
{
    // The user's next fetch returns the reason at once instead of waiting for scans that will not come.
    m_fifo->setError(reason);
    m_running = false;
}

void ReceiverThread::markRemainingScansLost()
{
    const int noScans = m_currentBuffer->getNoScans();
    // Starts with the scan still being filled, so a partly received scan is wiped as well. If all
    // scans were closed, m_scanIndex equals the count and nothing is touched.
    for (int scan = m_scanIndex; scan < noScans; ++scan) {
        m_currentBuffer->setScanID(scan, kLostScanId);
        // The status holds the number of missing bytes, so the full scan size marks a scan of
        // which nothing is kept.
        m_currentBuffer->setScanStatus(scan, m_scanSize);
        std::memset(m_currentBuffer->getWritePointer(scan), 0, static_cast<size_t>(m_scanSize));
    }
}

void ReceiverThread::handOver()
{
    // Checked only when a scan is closed, so no heartbeat goes out while the stream is silent. An
    // interval of 0 or less turns heartbeats off.
    if (m_heartbeatIntervalS > 0 &&
        std::chrono::steady_clock::now() - m_heartbeatStart > std::chrono::seconds(m_heartbeatIntervalS)) {
        m_udp.sendHeartbeat();
        m_heartbeatStart = std::chrono::steady_clock::now();
    }
    m_currentBuffer->setScanID(m_scanIndex, m_scan.scanId());
    m_currentBuffer->setScanStatus(m_scanIndex, static_cast<int>(m_scan.bytesLost()));
    m_bytesLost += m_scan.bytesLost();
    m_scanIndex += 1;
    if (m_scanIndex < m_currentBuffer->getNoScans()) {
        startScan();
        return;
    }
    if (m_fifo->isFull()) {
        const uint32_t now = tickCountMs();
        // Logs the first time, after the tick count has wrapped, or when over a second has passed.
        // With the last line at 5000, a full ring at 5800 stays quiet and one at 6001 is logged. A
        // full ring also ends the run, so the pause acts across restarts.
        if (m_lastFifoFullMs == 0 || now < m_lastFifoFullMs || now - m_lastFifoFullMs > kFifoFullLogPauseMs) {
            m_log->log(kRingFull, "Fifo full", ApiLog::SevError);
            m_lastFifoFullMs = now;
        }
        // The reason is set before it is said, so that whoever reads the line and then fetches gets it.
        stopByItself(kRingFull);
        m_log->log(kRingFull, "Stopping Recv Thread", ApiLog::SevFatal);
        return;
    }
    // Must come before the exchange, while m_currentBuffer is still the buffer that the counts
    // describe.
    reportBufferLoss();
    OpixBuffer* next = nullptr;
    if (m_fifo->acquire(&next, -1) != 0) {
        // The grabber stops: the full buffer stays current and is handed over by the end of the run.
        m_running = false;
        return;
    }
    m_currentBuffer = next;
    m_scanIndex = 0;
    startScan();
}

// With parity groups the loss is counted in packets by m_udp, otherwise in bytes by the scans. For
// scans of 8000 bytes, a payload of 1000 and 10 scans, 3000 lost bytes are reported as 3 of 80
// blocks.
void ReceiverThread::reportBufferLoss()
{
    const int32_t payload = m_scan.payloadSize();
    const int noScans = m_currentBuffer->getNoScans();
    if (m_udp.recoveryInterval() > 0) {
        if (m_udp.lost() > 0) {
            if (m_verbosity >= 1) {
                std::string text = "lost " + std::to_string(m_udp.lost());
                if (payload > 0)
                    text += " of " + std::to_string((m_scanSize / payload) * noScans);
                text += " blocks in current buffer ";
                if (m_udp.rebuilt() > 0)
                    text += "of which " + std::to_string(m_udp.rebuilt()) + " blocks were recovered";
                m_log->log(0, text, ApiLog::SevMessage);
            }
            // Cleared even when the verbosity keeps the message back, or the loss would be
            // reported again with the next buffer.
            m_udp.clearBufferCounts();
        }
    } else if (m_bytesLost != 0) {
        if (m_verbosity >= 1) {
            if (payload > 0)
                m_log->log(0,
                           "lost " + std::to_string(m_bytesLost / static_cast<uint32_t>(payload)) + " of " +
                               std::to_string((m_scanSize / payload) * noScans) + " blocks in current buffer",
                           ApiLog::SevMessage);
            else
                m_log->log(0, "lost " + std::to_string(m_bytesLost) + " bytes in current buffer", ApiLog::SevMessage);
        }
        m_bytesLost = 0;
    }
    reportCountSinceLastBuffer(droppedPackets(), m_reportedDropped, " packets dropped");
    reportCountSinceLastBuffer(lostScans(), m_reportedLostScans, " scans lost");
}

// The totals keep growing, so the difference from the last reported value is shown: a total of 12
// after 9 gives 3. The unsigned subtraction stays right when the total wraps.
void ReceiverThread::reportCountSinceLastBuffer(uint32_t total, uint32_t& reported, const char* what)
{
    if (total != reported && m_verbosity >= 1)
        m_log->log(0, std::to_string(total - reported) + what + " before current buffer", ApiLog::SevMessage);
    reported = total;
}

} // namespace opix
