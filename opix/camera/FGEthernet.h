// The frame grabber of the Ethernet camera. connect lays out every buffer within the memory budget, the ring
// and the scan receiver; startGrab starts the receiver (and in FGCALLBACK mode the callback thread); the user
// fetches full buffers or receives them through the callback. The data socket and its local port live as
// long as the grabber, so the camera can be told the port before anything is connected.
#pragma once

#include "opix/FGEthernetParameters.h"
#include "opix/FrameGrabber.h"

#include <cstdint>
#include <memory>
#include <string>

namespace opix {

class BufferFifo;
class FgEthCallbackThread;
class IUDPConnection;
class LogSource;
class ReceiverThread;

class FGEthernet : public FrameGrabber {
public:
    static constexpr int kNotConnected = 6002;
    static constexpr int kAlreadyGrabbing = 6003;
    static constexpr int kNotGrabbing = 6004;
    static constexpr int kBufferError = 6100;
    static constexpr int kDataFormatError = 6101;
    static constexpr int kModeNotSupported = 6103;
    static constexpr int kNoAddress = 6105;
    static constexpr int kNoStatusSupport = 6108;
    static constexpr int kSendBufferBytes = 10240;
    static constexpr int kReceiveBufferBytes = 10485760;
    static constexpr int kConnectPauseMs = 1000;

    // Takes the data socket over and opens it on a port the system chooses.
    FGEthernet(const std::string& name, IUDPConnection* dataSocket);
    ~FGEthernet() override;

    int connect() override;
    int disconnect() override;
    int startGrab() override;
    int stopGrab() override;
    int buffersInUse() override;
    int availableBuffers() override;
    FrameGrabberParameters* getParameters() override;
    int getNextOpixBuffer(OpixBuffer** buffer, FrameGrabberStatus** status, int timeoutMs) override;
    int getNextOpixBuffer(OpixBuffer** buffer, int timeoutMs) override;
    int releaseOpixBuffer() override;
    void getStatusInternal(StringH& status) override;
    virtual void sleep(int milliseconds);
    // Datagrams dropped since connect (stale ones found when a grab starts included), and whole scans lost.
    uint32_t droppedPackets() const;
    uint32_t lostScans() const;

private:
    int refuse(int code, const std::string& text);
    int makeBuffers(int32_t count);
    void deleteBuffers();
    void copyCallbacks();
    void dropStaleDatagrams();
    // Deletes the threads (which have ended), the ring and the buffers.
    void releaseConnection();

    ReceiverThread* m_receiver;
    FgEthCallbackThread* m_callbackThread;
    OpixBuffer** m_buffers;
    BufferFifo* m_fifo;
    int32_t m_noScans;
    LogSource* m_log;
    FGEthernetParameters* m_parameters;
    IUDPConnection* m_dataSocket;
    std::string m_grabberName;
    int32_t m_bufferCount;
    uint32_t m_staleDropped;
};

} // namespace opix
