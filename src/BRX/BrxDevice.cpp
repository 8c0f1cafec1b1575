// The driver's set-up and its road to the link: construction, the configuration setters, Initialize with
// the card's handshake, closing, and the link access that every exchange goes through.
#include "BRX/BrxDevice.h"

#include "BRX/BrxExceptions.h"
#include "devices/links/Rs232.h"
#include "devices/links/Tcpip.h"
#include "devices/links/Udp.h"

#include <algorithm>

namespace BRX {

namespace {

const int kFirstComPort = 1;
const int kLastComPort = 8;
const uint32_t kHandshakeSettleMs = 200;
const uint32_t kResetSettleMs = 100;
const uint32_t kHandshakeDrainBytes = 10;
const uint32_t kHandshakeDrainTimeoutMs = 5000;
const uint32_t kResetWaitLimitMs = 25000;

bool IsComPort(int number)
{
    return number >= kFirstComPort && number <= kLastComPort;
}

}  // namespace

BrxDevice::BrxDevice(CClock& clock)
    : m_clock(clock), m_logger(Poco::Logger::get("BrxLogger")), recordRing(new BRXExtBuffer(kRecordRingBytes))
{
}

BrxDevice::~BrxDevice() = default;

// CloseComm keeps the link object, so this check catches a driver that was not initialised or
// whose last open failed, not one that was closed.
ICOMM::IComm& BrxDevice::Link()
{
    if (!link)
        throw BRXCommException("BRX communication interface is not initialized. (Link)");
    return *link;
}

void BrxDevice::Dump(const std::string& text, const uint8_t* bytes, uint32_t n, Poco::Message::Priority p)
{
    if (m_logger.is(p))
        m_logger.dump(text, bytes, n, p);
}

uint32_t BrxDevice::ReadDataFromInterface(void* buffer, uint32_t n, uint32_t timeoutMs)
{
    // Returns before Link() is asked, so a zero-byte read succeeds even without a link.
    if (n == 0)
        return 0;
    const uint32_t count = Link().ReadDataWaiting(buffer, n, timeoutMs);
    Dump("BRX received from BRX:", static_cast<const uint8_t*>(buffer), count, Poco::Message::PRIO_DEBUG);
    return count;
}

void BrxDevice::WriteDataToInterface(const void* bytes, uint32_t n)
{
    if (n == 0)
        return;
    Link().WriteData(bytes, n);
    Dump("BRX sended to BRX:", static_cast<const uint8_t*>(bytes), n, Poco::Message::PRIO_DEBUG);
}

uint32_t BrxDevice::ReadInQueSize()
{
    return Link().ReadInQueSize();
}

void BrxDevice::SetTimeout(uint32_t timeoutMs)
{
    // The link takes both timeouts together, so the write timeout is read first and handed back
    // unchanged. readTimeoutMs mirrors the read value because Initialize derives its wait limits
    // from it.
    uint32_t currentReadMs = 0;
    uint32_t writeMs = 0;
    Link().GetTimeout(currentReadMs, writeMs);
    readTimeoutMs = timeoutMs;
    Link().SetTimeout(timeoutMs, writeMs);
}

void BrxDevice::GetTimeout(uint32_t& timeoutMs)
{
    uint32_t writeMs = 0;
    Link().GetTimeout(readTimeoutMs, writeMs);
    timeoutMs = readTimeoutMs;
}

void BrxDevice::SetRs232Config(int comNumber, int baud, bool rtsOn, bool dtrOn)
{
    // Interface 9 is UDP to this driver, so COM9 and above cannot be told apart from a socket interface:
    // refuse them here rather than open a socket (or fail with a UDP message) for a serial port.
    if (!IsComPort(comNumber))
        throw BRXLogicException("BRX - invalid communication interface (Initialize)");
    // Closing comes before Initialize because it clears opened, without which Initialize throws
    // its "already initialized" warning. The number was checked earlier, so a refused port leaves
    // the current link and settings untouched.
    CloseComm();
    interfaceNumber = comNumber;
    baudRate = baud;
    rts = rtsOn;
    dtr = dtrOn;
    Initialize(false, false, comNumber);
}

void BrxDevice::SetUdpConfig(const std::string& localHost, uint16_t localPort, const std::string& remoteHost,
                             uint16_t remotePort, bool reset, int number)
{
    CloseComm();
    udpLocalHost = localHost;
    udpLocalPort = localPort;
    udpRemoteHost = remoteHost;
    udpRemotePort = remotePort;
    // Initialize chooses the link kind from this number alone, so the UDP values stored above are
    // used when it is kInterfaceUdp.
    interfaceNumber = number;
    Initialize(false, reset, number);
}

void BrxDevice::SetTcpConfig(const std::string& host, uint16_t port, bool reset, int number)
{
    CloseComm();
    tcpHost = host;
    tcpPort = port;
    interfaceNumber = number;
    Initialize(false, reset, number);
}

// Checks the settings, opens the link, wakes the card, drops late bytes, then reads the card's
// configuration, buffer layout and firmware. Settings are checked before the old link is dropped,
// so a refused call leaves that link in place.
void BrxDevice::Initialize(bool skipHandshake, bool reset, int number)
{
    if (opened)
        throw BRXWarning("BRX is already initialized. (Initialze)");
    if (!IsComPort(interfaceNumber) && number != kInterfaceUdp && number != kInterfaceTcp)
        throw BRXLogicException("BRX - invalid communication interface (Initialize)");
    const bool useUdp = number == kInterfaceUdp;
    const bool useTcp = number == kInterfaceTcp;
    if (useUdp && (udpLocalHost.empty() || udpRemoteHost.empty() || udpLocalPort == 0 || udpRemotePort == 0))
        throw BRXLogicException("BRX - UDP port is not properly configured. (Initialize)");
    if (useTcp && (tcpHost.empty() || tcpPort == 0))
        throw BRXLogicException("BRX - TCP port is not properly configured. (Initialize)");
    if (!useUdp && !useTcp && baudRate == 0)
        throw BRXLogicException("BRX - Com port is not properly configured. (Initialize)");
    if (useUdp || useTcp)
        interfaceNumber = number;

    // The previous link goes first: a serial port is opened exclusively, so a second open of the same
    // port would fail while the old link still held it.
    link.reset();
    try {
        if (useUdp)
            link.reset(new UDP::CUDP(udpLocalHost, udpLocalPort, udpRemoteHost, udpRemotePort, m_clock));
        else if (useTcp)
            link.reset(new TCPIP::CTCPIP(tcpHost, tcpPort, m_clock));
        else
            link.reset(new Rs232::CRs232(interfaceNumber, baudRate, rts, dtr, m_clock));
    } catch (const Poco::Exception& e) {
        throw BRXCommException("BRX Init communication interface. (Initialize)", e);
    }
    // Every open starts from 5000 ms, which makes the waits below 2 * 5000 = 10000 ms before a
    // reset and 4 * 5000 = 20000 ms after one.
    SetTimeout(kDefaultReadTimeoutMs);

    // Opens without exchanging anything with the card: the driver counts as streaming at once,
    // with an assumed ring of 32768 bytes and, unless a packet size is already known, 23 bytes per
    // packet.
    if (skipHandshake) {
        opened = true;
        streaming = true;
        ringSize = kSkippedHandshakeRingBytes;
        if (configuration.packetSize == 0)
            configuration.packetSize = kSkippedHandshakePacketBytes;
        return;
    }

    BrxResponse response;
    ResetResponse(response);
    bool resetDone = false;
    // A silent card is not an error yet. With reset requested, the failure leads to a reset and a
    // longer wait; otherwise the response code check further down decides. Both exceptions are
    // absorbed here.
    try {
        WaitForCommunication(response, 2 * readTimeoutMs);
    } catch (const BRXCommException&) {
        if (reset) {
            resetDone = true;
        }
    } catch (const BRXTimeoutException&) {
        if (reset) {
            resetDone = true;
        }
    }
    if (resetDone) {
        try {
            BrxResponse resetResponse;
            ResetDevice(resetResponse);
        } catch (const Poco::Exception&) {
            // A card that does not answer cannot confirm the reset; the wait below tells whether it came back.
        }
        m_clock.SleepMs(kResetSettleMs);
        // This wait is not guarded: if the card is still silent after the reset, the exception
        // leaves Initialize with opened still false.
        WaitForCommunication(response, 4 * readTimeoutMs);
    }
    if (response.responseCode != kRespReady && response.responseCode != kRespDone)
        throw BRXLogicException("BRX is not properly initialized. (Initialize)");

    // Gives late answers to the wake-up time to arrive, then discards up to 10 bytes so that they
    // are not taken for the start of the next command's answer.
    m_clock.SleepMs(kHandshakeSettleMs);
    if (link->ReadInQueSize() > 0) {
        link->SetTimeout(kHandshakeDrainTimeoutMs, kHandshakeDrainTimeoutMs);
        // The link is addressed directly here, bypassing SetTimeout, so the mirrored value has to
        // be updated by hand.
        readTimeoutMs = kHandshakeDrainTimeoutMs;
        uint8_t junk[kHandshakeDrainBytes];
        link->ReadData(junk, kHandshakeDrainBytes);
    }
    // Set before the queries below, so when one of them throws the driver still counts as open and
    // needs CloseComm before another Initialize.
    opened = true;

    // Covers a card that answered at once; one that was reset during the handshake is not reset a
    // second time.
    if (reset && !resetDone)
        ResetDeviceWaiting(response, kResetWaitLimitMs);
    ResetResponse(response);
    QueryDeviceConfiguration(response);
    // The two locals only satisfy the signature: the query also stores the values in ringSize and
    // segmentCount, which the driver keeps.
    uint16_t ringBytes = 0;
    uint8_t segments = 0;
    QueryBufferParameteres(response, ringBytes, segments);
    DetectFirmware();
}

// Closes the link but keeps the object until the next Initialize replaces it. When Close throws,
// opened keeps its value, so the driver still counts as open.
void BrxDevice::CloseComm()
{
    if (link) {
        try {
            link->Close();
        } catch (const Poco::Exception& e) {
            throw BRXCommException("BRX Close commuincation interface. (CloseComm)", e);
        }
    }
    opened = false;
}

}  // namespace BRX
