// The measuring card's driver. It owns one byte link to the card, opens it for the configured interface
// (COM1..COM8, UDP or TCP), wakes the card and checks that it answers, sends the card's commands and
// reads their answers with a bounded retry, analyses the card's status byte, drains stale input, reads and
// writes the card's configuration, and streams the card's samples during a measurement, re-assembling the
// card's records from the stream packets and recovering from lost or damaged packets.
//
// The frame and packet formats live in BrxFrame, BrxChecksum and BrxStreamPosition; this class only moves
// them over the link. Every fixed wait goes through the injectable clock. The driver is used from the
// card thread only and takes no lock.
#pragma once

#include "BRX/BrxDeviceConfiguration.h"
#include "BRX/BrxRequest.h"
#include "BRX/BrxResponse.h"
#include "core/Clock.h"
#include "devices/links/BRXExtBuffer.h"
#include "devices/links/IComm.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <memory>
#include <string>

namespace BRX {

class BrxDevice {
public:
    static constexpr int kInterfaceUdp = 9;
    static constexpr int kInterfaceTcp = 11;
    static constexpr uint32_t kDefaultReadTimeoutMs = 5000;
    static constexpr int kMaxExchanges = 16;
    static constexpr int kMaxStreamAttempts = 16;
    // A record still waiting for its last bytes (at most 254 of a 255-byte record) plus a whole packet of
    // the largest size (255): a packet accepted from the card must always find room, or its bytes are lost.
    static constexpr uint16_t kRecordRingBytes = 254 + 255;
    static constexpr uint16_t kSkippedHandshakeRingBytes = 32768;
    static constexpr uint8_t kSkippedHandshakePacketBytes = 23;
    static constexpr int32_t kNoDataStatus = 0x10;

    explicit BrxDevice(CClock& clock = CClock::System());
    virtual ~BrxDevice();
    BrxDevice(const BrxDevice&) = delete;
    BrxDevice& operator=(const BrxDevice&) = delete;

    // Link access, waiting and the stream: the override points of the replay.
    virtual uint32_t ReadDataFromInterface(void* buffer, uint32_t n, uint32_t timeoutMs);
    virtual void WriteDataToInterface(const void* bytes, uint32_t n);
    virtual uint32_t ReadInQueSize();
    virtual void SetTimeout(uint32_t readTimeoutMs);
    virtual void GetTimeout(uint32_t& readTimeoutMs);
    virtual void WaitForCommunication(BrxResponse& response, uint32_t timeLimitMs);
    virtual uint32_t FlushInterfaceInQue();
    virtual void StartMeasurement(BrxResponse& response);
    virtual void StopMeasurement(BrxResponse& response);
    virtual void ResetDeviceWaiting(BrxResponse& response, uint32_t timeLimitMs);
    virtual void GetNextParsedData(BrxResponse& response, int expectedSecondByte);
    virtual void Initialize(bool skipHandshake, bool reset, int interfaceNumber);

    // Configuration setters: each closes an open link, stores its values and initialises again.
    void SetRs232Config(int comNumber, int baudRate, bool rts, bool dtr);
    void SetUdpConfig(const std::string& localHost, uint16_t localPort, const std::string& remoteHost,
                      uint16_t remotePort, bool reset, int interfaceNumber);
    void SetTcpConfig(const std::string& host, uint16_t port, bool reset, int interfaceNumber);
    void CloseComm();

    // The command exchange.
    void SendCommand(const BrxRequest& request);
    void ReceiveResponse(BrxResponse& response);
    void SendCommandAndReadResponse(const BrxRequest& request, BrxResponse& response);
    void AnalyzeStatus(uint8_t status, const uint8_t* dump, uint32_t dumpLength);

    // The card's commands.
    void QueryStatus(BrxResponse& response);
    uint8_t QueryControlRegister(BrxResponse& response);
    void QueryBufferParameteres(BrxResponse& response, uint16_t& ringSizeBytes, uint8_t& segmentCount);
    void QueryIdentification(BrxResponse& response, uint8_t which);
    void ClearBuffer(BrxResponse& response);
    void ResetDevice(BrxResponse& response);
    void MessageToPeriphery(BrxResponse& response, const uint8_t* message, uint32_t n);
    void ConfigureMUX(BrxResponse& response);
    void ConfigureMUXSchema(BrxResponse& response, uint8_t adCount, uint8_t ircCount, uint8_t diCount,
                            uint8_t doCount, const uint8_t* channels);
    void ResetIRC(BrxResponse& response);
    void ConfigureWorkWitEeprom(BrxResponse& response);
    void XSW(BrxResponse& response);
    void XMOT(BrxResponse& response, bool on);
    void QueryDeviceConfiguration(BrxResponse& response);
    void QueryDeviceConfigurationParsed(uint8_t& packetSize, uint16_t& samplingFreq, uint8_t& samplingFreqMult,
                                        uint16_t& samplingLen, uint8_t& samplingLenDiv, uint8_t& warningLowVolt,
                                        uint8_t& powerOffLowVolt, uint8_t* peripheralCmd, uint32_t& comPortType,
                                        uint32_t& baudRate);
    void ConfigureDevice(BrxResponse& response, uint8_t packetSize, uint16_t samplingFreq, uint8_t samplingFreqMult,
                         uint16_t samplingLen, uint8_t samplingLenDiv, uint8_t warningLowVolt,
                         uint8_t powerOffLowVolt, const uint8_t* peripheralCmd, uint32_t baudRate);
    void DetectFirmware();

    // Card registers into the card logger, at priority p; nothing when the logger's level is lower.
    void LogErrorCode(Poco::Message::Priority p);
    void LogVAR(Poco::Message::Priority p);
    void LogSeek(Poco::Message::Priority p);
    void LogStatus(Poco::Message::Priority p);
    // The card's error code (two bytes, little-endian) that the last LogErrorCode read, 0 when none was
    // read since it was last taken. The card thread takes it, which clears it, after a command error.
    int32_t LastErrorCode() const { return lastErrorCode; }
    int32_t TakeLastErrorCode();

    // The stream.
    void ReStartStreamOnNextContinuously(BrxResponse& response);
    void StartStreamContinuouslyFrom(BrxResponse& response, uint16_t offset, uint8_t segment);
    void StopDataStreamContinuously();
    void StopDataContinuouslyOnlyWrite();
    void QueryPacketABSBlock(BrxResponse& response, uint16_t offset, uint8_t segment);
    bool ExtractRecord(BrxResponse& response, int expectedSecondByte);

    // State, for the card thread and for tests.
    bool IsOpen() const { return opened; }
    bool IsMeasuring() const { return measuring; }
    bool IsStreaming() const { return streaming; }
    bool IsOldFirmware() const { return oldFirmware; }
    uint16_t ReadOffset() const { return readOffset; }
    uint16_t RingSize() const { return ringSize; }
    uint8_t Segment() const { return segment; }
    uint8_t SegmentCount() const { return segmentCount; }
    uint32_t TotalRead() const { return totalRead; }
    int InterfaceNumber() const { return interfaceNumber; }
    const BrxDeviceConfiguration& Configuration() const { return configuration; }
    // The byte link in use (null while none is open), for the modem lines of a serial link.
    ICOMM::IComm* GetLink() const { return link.get(); }

protected:
    CClock& Clock() { return m_clock; }
    void MarkOpened(bool isOpen) { opened = isOpen; }

private:
    enum class ExchangeStep { Done, ReadAgain, SendAgain };

    void RunCommand(int32_t command, const uint8_t* data, uint32_t dataLength, BrxResponse& response);
    void ExpectResponseCode(const BrxResponse& response, int32_t expected, const char* message, bool warning);
    void StopStreamForStatus();
    void Poke();
    void DropWaitingInput(uint32_t maxBytes);
    void LogRegister(int32_t command, Poco::Message::Priority p, const char* dumpText, uint32_t minimumRestBytes,
                     const char* failureText);
    void Dump(const std::string& text, const uint8_t* bytes, uint32_t n, Poco::Message::Priority p);
    ICOMM::IComm& Link();

    // Stream internals.
    void _readAndParseContinuouslyOnePacket(BrxResponse& response);
    bool _readWithBuffer(BrxResponse& response, int expectedSecondByte);
    void RaiseStreamCrcFailure(const BrxResponse& response, uint8_t status, const uint8_t* crcBytes,
                               uint16_t computedCrc, uint16_t workingOffset, uint8_t workingSegment,
                               bool blockRead, uint16_t requestedOffset);
    void RecoverStream(BrxResponse& response, std::unique_ptr<Poco::Exception>& attemptError);
    BRXExtBuffer& RecordRing();

    CClock& m_clock;
    Poco::Logger& m_logger;

    bool opened = false;
    std::unique_ptr<ICOMM::IComm> link;
    int interfaceNumber = 1;
    uint32_t readTimeoutMs = kDefaultReadTimeoutMs;
    int baudRate = 19200;
    bool rts = true;
    bool dtr = true;
    std::string udpLocalHost;
    uint16_t udpLocalPort = 0;
    std::string udpRemoteHost;
    uint16_t udpRemotePort = 0;
    std::string tcpHost;
    uint16_t tcpPort = 0;
    bool measuring = false;
    uint16_t readOffset = 0;
    uint16_t ringSize = 0;
    uint32_t totalRead = 0;
    uint8_t segment = 0;
    uint8_t segmentCount = 0;
    bool streaming = false;
    BrxDeviceConfiguration configuration;
    std::unique_ptr<BRXExtBuffer> recordRing;
    uint8_t lastRequest[kRecordDataBytes] = {};
    uint32_t lastRequestLength = 0;
    bool oldFirmware = false;
    // Set while a status report stops the stream: the answers read during that stop are not allowed to
    // stop it again, so that a card that keeps reporting errors cannot nest the waits without end.
    bool stoppingStreamForStatus = false;
    int32_t lastErrorCode = 0;
};

}  // namespace BRX
