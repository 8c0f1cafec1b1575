// Construction, destruction and the connection of the Ethernet camera: the request-control handshake, the
// error and streaming channel set-up and the stream configuration.
#include "EthernetCameraImpl.h"

#include "ComEthernet.h"
#include "Compound.h"
#include "Control.h"
#include "ControlProtocolConstants.h"
#include "CtrlContent.h"
#include "Error.h"
#include "IUDPConnection.h"
#include "IUDPConnectionFactory.h"
#include "PcParametersTavol.h"
#include "Physical.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

#include <chrono>
#include <thread>

namespace opix {

namespace {
const int kHandshakeBufferBytes = 102400;
// Serves both as the read buffer size and as the shortest reply accepted. The last field read is
// the two-byte port at byte 24, so a full reply covers all the fields requestControl looks at.
const int kRequestControlReplyBytes = 28;
// Bounds the redundancy port in setComParameters when fastMode is 1.
const uint32_t kDataPortMax = 65535;
// Channel kinds of the channel set-up request.
const uint32_t kErrorChannelKind = 0x100;
const uint32_t kStreamingChannelKind = 0x10000;
} // namespace

// No channel or layer exists until connect runs; only the log source and the parameter set are
// made here. The factory is kept as a plain pointer and not deleted by the destructor, so it must
// stay valid as long as the camera can connect. The redundancy port starts at -1, which is sent as
// 0.
EthernetCameraImpl::EthernetCameraImpl(const char* name, IUDPConnectionFactory* factory)
    : m_connected(false), m_controlChannel(nullptr), m_errorChannel(nullptr), m_physicalLayer(nullptr),
      m_controlLayer(nullptr), m_compoundLayer(nullptr), m_errorLayer(nullptr), m_name(name == nullptr ? "" : name),
      m_dataPort(0), m_pcParameters(nullptr), m_logSource(nullptr), m_redundancyPort(-1), m_fastMode(0),
      m_cameraBuffer(0), m_connectionFactory(factory), m_requestControlPort(kRequestControlPort)
{
    m_logSource = ApiLog::instance()->createSource(m_name);
    m_pcParameters = new PcParametersTavol(m_name, this);
    m_pcParameters->buildParameters();
}

EthernetCameraImpl::~EthernetCameraImpl()
{
    // Channels are closed and released before the parameters and the log source are deleted, so no
    // reader is still running when those go.
    if (m_controlChannel != nullptr && m_connected) {
        m_controlChannel->close();
        if (m_errorChannel != nullptr)
            m_errorChannel->close();
    }
    // Also frees what a connect left behind after failing before it connected.
    releaseChannels();
    m_connected = false;
    delete m_pcParameters;
    delete m_logSource;
}

void EthernetCameraImpl::getCameraType(StringH& type) { type.init(cameraType); }

void EthernetCameraImpl::getName(StringH& name) { name.init(m_name); }

// Before connect there is no control layer to tell. Nothing is lost then, because connect reads
// the time-out from the parameters and hands it to the new layer.
void EthernetCameraImpl::applyProtocolTimeout(uint32_t timeoutMs)
{
    if (m_controlLayer != nullptr)
        m_controlLayer->setTimeout(timeoutMs);
}

// The caller owns the returned channel; connect stores it in m_controlChannel and releaseChannels
// deletes it.
ComEthernet* EthernetCameraImpl::createControlChannel()
{
    return new ComEthernet(m_connectionFactory->createConnection());
}

ComEthernet* EthernetCameraImpl::createErrorChannel()
{
    return new ComEthernet(m_connectionFactory->createConnection());
}

IUDPConnection* EthernetCameraImpl::createUdpConnection() { return m_connectionFactory->createConnection(); }

// Can run at any stage and more than once, since each pointer is set to null after its delete and
// deleting null does nothing. It leaves m_connected as it is, so the callers must clear that flag
// themselves.
void EthernetCameraImpl::releaseChannels()
{
    // Channels first: deleting one stops its reader, so no reader delivers into a layer that is gone.
    delete m_controlChannel;
    m_controlChannel = nullptr;
    delete m_errorChannel;
    m_errorChannel = nullptr;
    delete m_physicalLayer;
    m_physicalLayer = nullptr;
    delete m_controlLayer;
    m_controlLayer = nullptr;
    delete m_errorLayer;
    m_errorLayer = nullptr;
    delete m_compoundLayer;
    m_compoundLayer = nullptr;
}

// disconnect does nothing until m_connected is set, so a failed handshake relies on the
// releaseChannels call below it. After a later failure disconnect has already released everything
// and the second call finds only nulls. The status is handed back so that connect can clean up and
// return in one statement.
int EthernetCameraImpl::failConnect(int status)
{
    disconnect();
    // A connect that fails before it connected leaves no layers or channel behind.
    releaseChannels();
    return status;
}

// Zero and negative values mean no redundancy port and are sent as 0: -1 gives 0, 5001 gives 5001.
uint16_t EthernetCameraImpl::redundancyPortForStream() const
{
    return m_redundancyPort > 0 ? static_cast<uint16_t>(m_redundancyPort & 0xFFFF) : 0;
}

int EthernetCameraImpl::connectAlias() { return connect(); }

// The steps build on each other: the handshake yields the camera's control port, the control
// channel is opened to that port, and the error and streaming channels are then negotiated over
// it. Those later requests wait for replies that the control channel's reader delivers, so the
// reader must be running before the first of them.
int EthernetCameraImpl::connect()
{
    // A second connect would leave the first set of channels and readers running unowned.
    if (m_connected)
        disconnect();
    releaseChannels();
    // Read once here, so the layers, the handshake and both channels of this connection start with
    // the same time-out.
    const uint32_t timeoutMs = static_cast<uint32_t>(m_pcParameters->protocolTimeout());
    m_physicalLayer = new tavol_proto::Physical(m_name);
    m_controlLayer = new tavol_proto::Control(m_name, timeoutMs);
    m_compoundLayer = new tavol_proto::Compound(m_name, timeoutMs);
    m_errorLayer = new tavol_proto::Error(m_name);
    // The layers are wired in both directions before a reader starts, so a message that arrives at
    // once finds its layer registered.
    m_controlLayer->setPhysical(m_physicalLayer);
    m_compoundLayer->setPhysical(m_physicalLayer);
    m_errorLayer->setPhysical(m_physicalLayer);
    m_physicalLayer->addChannel(m_controlLayer);
    m_physicalLayer->addChannel(m_compoundLayer);
    m_physicalLayer->addChannel(m_errorLayer);

    // Created before the handshake because the request tells the camera this channel's local port.
    m_controlChannel = createControlChannel();
    uint32_t cameraPort = 0;
    int status = requestControl(false, m_controlChannel->getLocalPort(), cameraPort, timeoutMs);
    if (status == kNoReply) {
        m_logSource->log(kNoReply, "Camera not responding to request for control", ApiLog::SevError);
        return failConnect(kNoReply);
    }
    if (status == kControlDenied) {
        m_logSource->log(kControlDenied, "Camera denied request for control", ApiLog::SevError);
        return failConnect(kControlDenied);
    }
    if (status != kOk) {
        m_logSource->log(kControlRequestFailed, "Error while requesting control of camera", ApiLog::SevError);
        return failConnect(kControlRequestFailed);
    }

    const std::string& ip = m_pcParameters->ip();
    m_controlChannel->setAddress(ip, static_cast<int32_t>(cameraPort), static_cast<int32_t>(timeoutMs));
    status = m_controlChannel->open();
    if (status == kOk) {
        // Set before the reader starts. The error channel is not passed to setCom; it only gets a
        // reader that feeds the same physical layer.
        m_physicalLayer->setCom(m_controlChannel);
        status = m_controlChannel->startReader(m_physicalLayer);
    }
    if (status != kOk) {
        // m_connected is still false here, so releasing the channels is all the cleanup needed.
        releaseChannels();
        return status;
    }
    // Set this early because setupChannel and exchange return kNotConnected while it is false, and
    // both are still needed below.
    m_connected = true;

    m_errorChannel = createErrorChannel();
    uint32_t errorPort = 0;
    // The PC's port goes out and the camera's port comes back in errorPort. Whatever code
    // setupChannel returns, the caller of connect sees kNoReply; the more exact reason is in the
    // log.
    if (setupChannel(false, kErrorChannelKind, m_errorChannel->getLocalPort(), errorPort) != kOk) {
        m_logSource->log(kNoReply, "Setup of error channel failed", ApiLog::SevError);
        return failConnect(kNoReply);
    }
    m_errorChannel->setAddress(ip, static_cast<int32_t>(errorPort), static_cast<int32_t>(timeoutMs));
    status = m_errorChannel->open();
    if (status == kOk)
        status = m_errorChannel->startReader(m_physicalLayer);
    if (status != kOk) {
        m_controlChannel->close();
        m_errorChannel->close();
        releaseChannels();
        m_connected = false;
        return status;
    }

    // No channel object is made for the stream. The PC port from the parameters is announced to
    // the camera, and the camera's own port is kept in m_dataPort for getDataPort.
    uint32_t streamPort = static_cast<uint32_t>(m_pcParameters->port());
    if (setupChannel(false, kStreamingChannelKind, streamPort, m_dataPort) != kOk) {
        m_logSource->log(kNoReply, "Setup of streaming channel failed", ApiLog::SevError);
        return failConnect(kNoReply);
    }
    // This status becomes the result of connect. The channels stay open and m_connected stays true
    // whatever it is, until disconnect, another connect or the destructor ends the connection.
    return sendStreamConfiguration(m_fastMode, m_cameraBuffer, static_cast<uint16_t>(streamPort & 0xFFFF),
                                   redundancyPortForStream());
}

// Calling it before connect, or twice, gives kOk. The parameters, redundancy port, fast mode and
// buffer value are kept, so a later connect uses them again.
int EthernetCameraImpl::disconnect()
{
    if (!m_connected)
        return kOk;
    if (m_controlChannel != nullptr)
        m_controlChannel->close();
    if (m_errorChannel != nullptr)
        m_errorChannel->close();
    releaseChannels();
    m_connected = false;
    return kOk;
}

void EthernetCameraImpl::pause(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Runs over a short-lived connection of its own, because the control channel cannot be opened
// until the camera has named its port. cameraPort is written only when the result is kOk.
int EthernetCameraImpl::requestControl(bool flag, uint32_t pcPort, uint32_t& cameraPort, uint32_t timeoutMs)
{
    IUDPConnection* connection = createUdpConnection();
    connection->open(m_pcParameters->ip().c_str(), m_requestControlPort, "", 0, kHandshakeBufferBytes,
                     kHandshakeBufferBytes);
    // Built after open, since it carries the local address of the opened connection.
    const std::string request = requestControlDatagram(flag, connection->getLocalAddress()->sin_addr.s_addr,
                                                       static_cast<uint16_t>(pcPort & 0xFFFF));
    connection->send(request.data(), static_cast<int>(request.size()));
    // The camera answers the handshake only after it has set up its side.
    pause(kRequestControlPauseMs);
    char reply[kRequestControlReplyBytes];
    int received = connection->read(reply, kRequestControlReplyBytes, timeoutMs);
    // Fetched now because the connection is deleted before the value is logged.
    int socketError = connection->getLastError();
    delete connection;

    // A read of 0 bytes counts as silence from the camera, a negative one as a socket error.
    if (received == 0)
        return kNoReply;
    if (received < 0) {
        m_logSource->log(kControlRequestFailed,
                         "Request control: WSAGetLastError returned " + std::to_string(socketError),
                         ApiLog::SevError);
        return kControlRequestFailed;
    }
    const std::string datagram(reply, static_cast<size_t>(received));
    // The id is at byte 12 of the raw datagram. A short reply or one with another id counts as a
    // failed request, not as a denial.
    uint32_t replyId = 0;
    if (received < kRequestControlReplyBytes || !readU32(datagram, 12, replyId) ||
        replyId != ctrl::CTRL_MSG_CHANNEL_SETUP_RESPONSE)
        return kControlRequestFailed;
    // Control is granted only if the status word at byte 20 is 0.
    if (stringToU32(datagram.substr(20, 4)) != 0)
        return kControlDenied;
    // The port is two bytes with the high byte first: 0x1F 0x90 is port 8080.
    cameraPort = readU16NetworkOrder(datagram, 24);
    return kOk;
}

// Asks the camera, over the control channel, to set up one more channel of the given kind.
// cameraPort is left untouched unless the result is kOk.
int EthernetCameraImpl::setupChannel(bool flag, uint32_t kind, uint32_t pcPort, uint32_t& cameraPort)
{
    if (!m_connected)
        return kNotConnected;
    std::string reply;
    const std::string body = setupChannelBody(kind, flag, m_controlChannel->getLocalAddress(),
                                              static_cast<uint16_t>(pcPort & 0xFFFF));
    if (m_controlLayer->transact(ctrl::kSetupChannel, body, reply, {ctrl::CTRL_MSG_CHANNEL_SETUP_RESPONSE}) != 0) {
        m_logSource->log(kNoReply, "No channel setup response received from camera.", ApiLog::SevError);
        return kNoReply;
    }
    uint32_t replyId = 0;
    uint32_t status = 0;
    // A reply too short for its status and port counts as another reply.
    if (!readU32(reply, 0, replyId) || replyId != ctrl::CTRL_MSG_CHANNEL_SETUP_RESPONSE ||
        !readU32(reply, ctrl::kReplyBodyOffset, status) || reply.size() < ctrl::kReplyBodyOffset + 6) {
        m_logSource->log(kUnexpectedReply,
                         "Expected CTRL_MSG_CHANNEL_SETUP_RESPONSE message but got something else.",
                         ApiLog::SevError);
        return kUnexpectedReply;
    }
    if (status != 0) {
        m_logSource->log(kControlRequestFailed, "Camera reported channel setup response status not ok.",
                         ApiLog::SevError);
        return kControlRequestFailed;
    }
    // The port follows the four status bytes; together they make up the six bytes that the length
    // check above asks for.
    cameraPort = readU16NetworkOrder(reply, ctrl::kReplyBodyOffset + 4);
    return kOk;
}

// Two replies end the wait. An acknowledgement is judged by its status, while kNoFastModeReply
// counts as success with a log message, so connect also succeeds with a camera that lacks fast
// mode.
int EthernetCameraImpl::sendStreamConfiguration(int32_t fastMode, uint32_t bufferValue, uint16_t dataPort,
                                                uint16_t redundancyPort)
{
    std::string reply;
    int status = exchange(ctrl::kStreamConfiguration,
                          streamConfigurationBody(fastMode, bufferValue, dataPort, redundancyPort),
                          {ctrl::CTRL_MSG_ACK, ctrl::kNoFastModeReply}, reply);
    if (status != kOk)
        return status;
    uint32_t replyId = 0;
    readU32(reply, 0, replyId);
    if (replyId == ctrl::kNoFastModeReply) {
        m_logSource->log(0, "Camera application does not support fast mode framegrabber.", ApiLog::SevMessage);
        return kOk;
    }
    if (replyId != ctrl::CTRL_MSG_ACK)
        return kUnexpectedReply;
    // The status is the second word of the acknowledgement's body, four bytes in.
    uint32_t ackStatus = 0;
    if (!readU32(reply, ctrl::kReplyBodyOffset + 4, ackStatus))
        return kUnexpectedReply;
    return ackStatus == 0 ? kOk : kCameraRefused;
}

// Only allowed while disconnected, because connect reads these values once when it sets up the
// channels. They take effect at the next connect.
int EthernetCameraImpl::setComParameters(const char* cameraIp, int dataPort, int redundancyPort, int fastMode)
{
    if (m_connected) {
        m_logSource->log(kAlreadyConnected,
                         "Can't set com parameters when already initialized. To change them, close the camera "
                         "first.",
                         ApiLog::SevWarning);
        return kAlreadyConnected;
    }
    m_pcParameters->setParameterValue("", "ip", cameraIp == nullptr ? "" : cameraIp);
    m_pcParameters->setParameterValue("", "port", std::to_string(dataPort));
    // The port checks apply only if fastMode is 1. With data port 5000 and redundancy port 5000,
    // fastMode 1 gives kBadArgument and fastMode 0 is accepted.
    if (fastMode == 1) {
        if (redundancyPort > static_cast<int>(kDataPortMax))
            return kBadArgument;
        if (redundancyPort == dataPort) {
            m_logSource->log(kBadArgument, "Reundancy port must be different from data port. ", ApiLog::SevWarning);
            return kBadArgument;
        }
    }
    m_redundancyPort = redundancyPort;
    m_fastMode = fastMode;
    return kOk;
}

int EthernetCameraImpl::setProtocolTimeout(int milliseconds)
{
    // The stored value is later cast to an unsigned number, where -1 would become a wait of
    // 4294967295 ms.
    if (milliseconds <= 0)
        return kBadArgument;
    return m_pcParameters->setParameterValue("", "protocol timeout", std::to_string(milliseconds));
}

// The value is stored before sending, so a call while disconnected returns kNotConnected but the
// next connect still sends it. The request carries the whole stream configuration, so the current
// fast mode and ports go out again with it.
int EthernetCameraImpl::configureCameraBuffer(int value)
{
    m_cameraBuffer = static_cast<uint32_t>(value);
    return sendStreamConfiguration(m_fastMode, m_cameraBuffer,
                                   static_cast<uint16_t>(m_pcParameters->port() & 0xFFFF), redundancyPortForStream());
}

// Reports the camera's port from the streaming channel set-up, not the PC port given to
// setComParameters.
int EthernetCameraImpl::getDataPort(uint32_t& port)
{
    if (!m_connected)
        return kNotConnected;
    port = m_dataPort;
    return kOk;
}

} // namespace opix
