/*
 * Turns a memory budget and a data format into a chain of buffers, ring and receiver, and moves it
 * between three states: disconnected, connected and grabbing. connect checks the parameters, sizes
 * the buffers and builds the chain; startGrab lets the receiver fill the ring; stopGrab ends the
 * threads but keeps the buffers, so a new grab can follow without connecting again. m_connected
 * also tells whether m_fifo and m_receiver may be used. The settings are read during connect, so
 * changes made later wait for the next one.
 */
#include "FGEthernet.h"

#include "BufferFifo.h"
#include "FgEthCallbackThread.h"
#include "IUDPConnection.h"
#include "PacketRecord.h"
#include "ReceiverThread.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/OpixBuffer.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace opix {

namespace {
const int32_t kMinBufferCount = 3;
const int64_t kBytesPerMegabyte = 1 << 20;
} // namespace

FGEthernet::FGEthernet(const std::string& name, IUDPConnection* dataSocket)
    : FrameGrabber(name), m_receiver(nullptr), m_callbackThread(nullptr), m_buffers(nullptr), m_fifo(nullptr),
      m_noScans(0), m_log(ApiLog::instance()->createSource(name)), m_parameters(new FGEthernetParameters()),
      m_dataSocket(dataSocket), m_grabberName(name), m_bufferCount(0), m_staleDropped(0)
{
    m_dataSocket->open("", 0, "", 0, kSendBufferBytes, kReceiveBufferBytes);
    m_parameters->m_frameGrabberPort = static_cast<int32_t>(m_dataSocket->getLocalPort());
}

FGEthernet::~FGEthernet()
{
    // The receiver was given the data socket, so disconnect must end and delete it before the
    // socket goes.
    if (m_connected)
        disconnect();
    delete m_dataSocket;
    delete m_parameters;
    delete m_log;
}

void FGEthernet::sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int FGEthernet::refuse(int code, const std::string& text)
{
    m_log->log(code, text, ApiLog::SevFatal);
    return code;
}

void FGEthernet::deleteBuffers()
{
    for (int32_t i = 0; m_buffers != nullptr && i < m_bufferCount; ++i)
        delete m_buffers[i];
    delete[] m_buffers;
    m_buffers = nullptr;
    m_bufferCount = 0;
}

int FGEthernet::makeBuffers(int32_t count)
{
    const int32_t scanSize = dataSize();
    const std::string noMemory = "Can not create buffers. Try increasing buffer size or decreasing 'lines per frame'";
    // A budget of tiny scans can ask for more buffer objects than memory holds: refused, not thrown.
    m_buffers = new (std::nothrow) OpixBuffer*[static_cast<size_t>(count)]();
    if (m_buffers == nullptr)
        return refuse(kBufferError, noMemory);
    // The count is set before the array is filled, and the array starts with null pointers, so
    // deleteBuffers can clean up after a failure at any buffer: deleting a null pointer does
    // nothing.
    m_bufferCount = count;
    for (int32_t i = 0; i < count; ++i) {
        m_buffers[i] = new (std::nothrow) OpixBuffer(m_dataFormat, m_noScans);
        if (m_buffers[i] == nullptr) {
            deleteBuffers();
            return refuse(kBufferError, noMemory);
        }
        for (int32_t scan = 0; scan < m_noScans; ++scan) {
            uint8_t* data = m_buffers[i]->getWritePointer(scan);
            if (data == nullptr) {
                deleteBuffers();
                return refuse(kBufferError, noMemory);
            }
            // Each scan starts filled with the low byte of its index, so scan 300 holds 44 in all
            // its bytes.
            std::memset(data, scan % 256, static_cast<size_t>(scanSize));
        }
    }
    return 0;
}

void FGEthernet::copyCallbacks()
{
    // Exactly the callback the user set: the status form first, else the simple one.
    FrameGrabberStatusCallback statusCallback = nullptr;
    FrameGrabberCallback simpleCallback = nullptr;
    // Both are cleared first: doCallback prefers the status form, so one left from an earlier
    // connect would hide a simple callback set since.
    m_callback = nullptr;
    m_statusCallback = nullptr;
    if (m_parameters->getCallback(&statusCallback) == 0)
        m_statusCallback = statusCallback;
    else if (m_parameters->getCallback(&simpleCallback) == 0)
        m_callback = simpleCallback;
}

// The order matters: both threads use the ring and the ring uses the buffers, so each user goes
// before what it uses. Members that are still null do no harm, which lets connect call this after
// a partial build.
void FGEthernet::releaseConnection()
{
    delete m_callbackThread;
    m_callbackThread = nullptr;
    delete m_receiver;
    m_receiver = nullptr;
    delete m_fifo;
    m_fifo = nullptr;
    deleteBuffers();
}

int FGEthernet::connect()
{
    // A repeated connect stops a running grab and drops the old buffers before any check, so a
    // refusal further down leaves the grabber disconnected.
    if (m_connected)
        disconnect();
    if (m_parameters->getCameraIP().empty())
        return refuse(kNoAddress, "No IP adress specified. Please use setCameraIP before calling connect()");
    const std::string format = m_parameters->getDataFormat();
    if (format.empty())
        return refuse(kDataFormatError, "Incorrect dataformat object passed to connect(). Please use setDataFormat "
                                        "before calling connect()");
    if (m_parameters->getNoScans() < 1)
        return refuse(kBufferError, "Number of scans (profiles) in buffer must be > 0");
    int formatStatus = setDataFormat(format.c_str());
    if (formatStatus != 0) {
        refuse(kDataFormatError, "Error in data format code=" + std::to_string(formatStatus));
        refuse(kDataFormatError, "Dataformat is " + format);
        return formatStatus;
    }
    const int32_t scanSize = dataSize();
    // With at least one scan and a positive scan size, bufferBytes below cannot be zero and the
    // division is defined.
    if (scanSize <= 0) {
        refuse(kDataFormatError, "Error in data format, dataSize <= 0");
        return refuse(kDataFormatError, "Dataformat is " + format);
    }
    const FrameGrabber::ModeType mode = m_parameters->getMode();
    if (mode != FGPOLLING && mode != FGCALLBACK)
        return refuse(kModeNotSupported, "connect() failed as FGEthernet does not support this mode");
    m_noScans = m_parameters->getNoScans();
    m_staleDropped = 0;
    m_mode = mode;
    m_releaseType = m_parameters->getRelease();

    // The budget is a signed 32-bit byte count: 2048 MB and more cannot be held.
    const int64_t budget = static_cast<int64_t>(m_parameters->getBufferSize()) * kBytesPerMegabyte;
    const int64_t bufferBytes = static_cast<int64_t>(scanSize) * m_noScans;
    int64_t count = budget > INT32_MAX ? 0 : budget / bufferBytes;
    // With 10 MB and buffers of 1048576 bytes the count is 10. Buffers of 4194304 bytes give 2,
    // raised to 3; these need 12582912 bytes, more than the 10485760 allowed, so the next check
    // refuses them. A zero or negative budget ends there too.
    if (count <= 2)
        count = kMinBufferCount;
    if (budget > INT32_MAX || count * bufferBytes > budget)
        return refuse(kBufferError,
                      "Can not create buffers. Try increasing buffer size or decreasing 'lines per frame'");
    m_userData = m_parameters->getUserData();
    // Buffers, ring and receiver records are all made here; memory that runs out refuses the connect.
    try {
        int status = makeBuffers(static_cast<int32_t>(count));
        if (status != 0)
            return status;
        m_fifo = new BufferFifo(m_buffers, m_bufferCount, m_releaseType);
        m_receiver = new ReceiverThread(m_grabberName, m_fifo, m_parameters->getCameraIP(),
                                        m_parameters->getCameraPort(), m_dataSocket, scanSize,
                                        m_parameters->getRecoveryInterval(),
                                        static_cast<int>(m_parameters->getVerbosity()),
                                        static_cast<int>(m_parameters->getHeartbeatInterval()));
        if (mode == FGCALLBACK) {
            copyCallbacks();
            m_callbackThread = new FgEthCallbackThread(m_fifo, this);
        }
    } catch (const std::bad_alloc&) {
        releaseConnection();
        return refuse(kBufferError,
                      "Can not create buffers. Try increasing buffer size or decreasing 'lines per frame'");
    }
    m_connected = true;
    m_log->log(0,
               "Connected: Queue size: " + std::to_string(m_bufferCount) + " @ " + std::to_string(m_noScans) + "x" +
                   std::to_string(scanSize) + " bytes. Driver mode: Normal",
               ApiLog::SevMessage);
    // A successful connect blocks for this pause of one second; sleep is virtual, so a derived
    // class can replace it.
    sleep(kConnectPauseMs);
    return 0;
}

int FGEthernet::startGrab()
{
    if (!m_connected) {
        m_log->log(kNotConnected, "Grabber not connected", ApiLog::SevError);
        return kNotConnected;
    }
    if (m_grabbing) {
        m_log->log(kAlreadyGrabbing, "Grabber already grabbing", ApiLog::SevError);
        return kAlreadyGrabbing;
    }
    // stopGrab leaves the ring's producer stopped, so it is resumed before the receiver starts.
    m_fifo->resumeProducer();
    dropStaleDatagrams();
    m_receiver->setRunning(true);
    m_receiver->start(WorkerThread::HighestPriority);
    if (m_mode == FGCALLBACK) {
        // The flag must be up before the thread starts, since its loop tests it first and would
        // otherwise end at once.
        m_callbackThread->setRunning(true);
        m_callbackThread->start(WorkerThread::HighPriority);
    }
    m_grabbing = true;
    return 0;
}

void FGEthernet::dropStaleDatagrams()
{
    // Whatever waits on the data socket now was sent before this grab: the camera starts after the grabber.
    std::vector<char> datagram(PacketRecord::kCapacityBytes);
    while (m_dataSocket->read(datagram.data(), PacketRecord::kCapacityBytes, 0) > 0)
        m_staleDropped += 1;
}

uint32_t FGEthernet::droppedPackets() const
{
    // The stale count outlasts disconnect and is reset by connect, while the receiver's share
    // vanishes with the receiver.
    return m_staleDropped + (m_receiver != nullptr ? m_receiver->droppedPackets() : 0);
}

uint32_t FGEthernet::lostScans() const { return m_receiver != nullptr ? m_receiver->lostScans() : 0; }

int FGEthernet::stopGrab()
{
    if (!m_connected) {
        m_log->log(kNotConnected, "Grabber not connected", ApiLog::SevError);
        return kNotConnected;
    }
    if (!m_grabbing) {
        m_log->log(kNotGrabbing, "Grabber not grabbing", ApiLog::SevError);
        return kNotGrabbing;
    }
    // Also when the receiver stopped by itself (ring full): it may still wait to hand over its last buffer.
    m_receiver->setRunning(false);
    // The receiver may be held up in the ring or in a socket read, so both are ended after its
    // flag is cleared and before the wait for its end.
    m_fifo->stopProducer();
    m_dataSocket->cancelRead();
    m_receiver->setResynchronise();
    m_receiver->wait();
    if (m_mode == FGCALLBACK) {
        m_callbackThread->setRunning(false);
        // The callback thread looks at its flag between buffers, so this can take the 500 ms of
        // its get, or the rest of a callback in progress.
        m_callbackThread->wait();
    }
    m_grabbing = false;
    return 0;
}

int FGEthernet::disconnect()
{
    if (m_grabbing)
        stopGrab();
    if (!m_connected)
        return kNotConnected;
    releaseConnection();
    m_connected = false;
    return 0;
}

int FGEthernet::buffersInUse() { return m_connected ? m_fifo->held() : -1; }

int FGEthernet::availableBuffers() { return m_connected ? m_fifo->waiting() : -1; }

FrameGrabberParameters* FGEthernet::getParameters() { return m_parameters; }

int FGEthernet::getNextOpixBuffer(OpixBuffer** buffer, FrameGrabberStatus** status, int timeoutMs)
{
    if (!m_connected)
        return kNotConnected;
    if (m_mode != FGPOLLING)
        return refuse(kModeNotSupported, "getNextOpixBuffer failed as grabber is in FGCALLBACK mode");
    // A caller that asks for a status object gets null and kNoStatusSupport, and no buffer is
    // taken from the ring. The shorter overload passes null here to get past this.
    if (status != nullptr) {
        *status = nullptr;
        return kNoStatusSupport;
    }
    return m_fifo->get(buffer, timeoutMs);
}

int FGEthernet::getNextOpixBuffer(OpixBuffer** buffer, int timeoutMs)
{
    return getNextOpixBuffer(buffer, nullptr, timeoutMs);
}

int FGEthernet::releaseOpixBuffer()
{
    if (!m_connected)
        return kNotConnected;
    if (m_releaseType != RELEASE_EXPLICIT)
        return 2;
    return m_fifo->release();
}

// Gives six numbers separated by spaces: buffers waiting, ring size, buffers held, total lost,
// total rebuilt, scan bytes lost. Without a connection the text is empty, as ring and receiver do
// not exist.
void FGEthernet::getStatusInternal(StringH& status)
{
    std::string text;
    if (m_connected)
        text = std::to_string(m_fifo->waiting()) + " " + std::to_string(m_fifo->size()) + " " +
               std::to_string(m_fifo->held()) + " " + std::to_string(m_receiver->totalLost()) + " " +
               std::to_string(m_receiver->totalRebuilt()) + " " + std::to_string(m_receiver->scanBytesLost());
    status.init(text);
}

} // namespace opix
