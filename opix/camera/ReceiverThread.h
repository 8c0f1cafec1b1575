// The scan receiver of an Ethernet frame grabber: reads the scan stream on its own thread, assembles scans
// into the buffer being filled, writes each scan's id and loss, hands full buffers to the ring and sends
// heartbeats to the camera while scans arrive. It stops rather than overwrite when the ring is full.
#pragma once

#include "ReceiveScan.h"
#include "ReceiveUDP.h"
#include "WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace opix {

class BufferFifo;
class IUDPConnection;
class LogSource;
class OpixBuffer;

class ReceiverThread : public WorkerThread {
public:
    static constexpr int kRingFull = 6102;

    ReceiverThread(const std::string& grabberName, BufferFifo* fifo, const std::string& cameraAddress, int cameraPort,
                   IUDPConnection* socket, int32_t scanSize, int recoveryInterval, int verbosity,
                   int heartbeatIntervalS);
    ~ReceiverThread() override;

    void setRunning(bool running) { m_running = running; }
    bool runningFlag() const { return m_running; }
    void setResynchronise() { m_scan.setResynchronise(); }
    uint32_t totalLost() const { return m_udp.totalLost(); }
    uint32_t totalRebuilt() const { return m_udp.totalRebuilt(); }
    uint32_t scanBytesLost() const { return m_scan.bytesLost(); }
    // Datagrams dropped since connect: not data packets, late, repeated, outside the scan or empty.
    uint32_t droppedPackets() const { return m_udp.droppedPackets() + m_scan.droppedPackets(); }
    uint32_t lostScans() const { return m_scan.lostScans(); }

protected:
    void run() override;

private:
    void handOver();
    void reportBufferLoss();
    void reportCountSinceLastBuffer(uint32_t total, uint32_t& reported, const char* what);
    void stopByItself(int reason);
    void markRemainingScansLost();
    void startScan();

    std::atomic<bool> m_running;
    ReceiveUDP m_udp;
    ReceiveScan m_scan;
    BufferFifo* m_fifo;
    int32_t m_scanSize;
    OpixBuffer* m_currentBuffer;
    std::unique_ptr<LogSource> m_log;
    std::chrono::steady_clock::time_point m_heartbeatStart;
    int32_t m_heartbeatIntervalS;
    int32_t m_verbosity;
    uint32_t m_lastFifoFullMs;
    int32_t m_scanIndex;
    uint32_t m_bytesLost;
    IUDPConnection* m_socket;
    uint32_t m_reportedDropped;
    uint32_t m_reportedLostScans;
};

} // namespace opix
