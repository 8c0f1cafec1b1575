// The Ethernet camera: takes control of a camera over the UDP control protocol, opens its control and error
// channels, sets up its scan stream, and turns each camera operation into one request and reply. Used by one
// thread at a time; the channels' reader threads deliver the replies.
#pragma once

#include "Control.h"

#include "opix/EthernetCamera.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavol_proto {
class Compound;
class Error;
class Physical;
}

namespace opix {

class ComEthernet;
class IUDPConnection;
class IUDPConnectionFactory;
class LogSource;
class PcParametersTavol;

class EthernetCameraImpl : public EthernetCamera {
public:
    // Status codes of the camera operations.
    enum Status : int {
        kOk = 0,
        kNotConnected = 1,
        kBadPath = 2,
        kNoReply = 3,
        kUnexpectedReply = 4,
        kBadParameterFile = 5,
        kFileError = 6,
        kParameterNotFound = 7,
        kAlreadyConnected = 8,
        kBadArgument = 9,
        kStopStatusABE3 = 11,
        kParametersRejectedSecond = 12,
        kParametersRejectedFirst = 13,
        kCameraRefused = 14,
        kControlRequestFailed = 15,
        kControlDenied = 16,
        kBlockOrTextRefused = 17,
        kFlagStatus55AA = 18,
        kRequest16StatusAFDC = 21
    };

    static constexpr uint16_t kRequestControlPort = 5840;
    static constexpr uint32_t kRequestControlPauseMs = 1000;
    static constexpr uint32_t kLongRequestTimeoutMs = 10000;

    EthernetCameraImpl(const char* name, IUDPConnectionFactory* factory);
    ~EthernetCameraImpl() override;

    int sendRequest11() override;
    int sendRequest10() override;
    int sendBlock1000A(const uint8_t* data, uint32_t length) override;
    int connectAlias() override;
    int connect() override;
    int reset() override;
    int disconnect() override;
    int start() override;
    int stop() override;
    int getCameraState(CameraState& state) override;
    int getCameraInfo(StringH& first, StringH& second, StringH& third) override;
    int queryValue13(uint32_t& value) override;
    int getAvailableConfigurations(StringVH& names) override;
    int setActiveConfiguration(const char* name) override;
    int getActiveConfiguration(StringH& name) override;
    int getDataFormat(const char* configuration, StringH& xml) override;
    int getParameterValue(const char* path, const char* name, StringH& value) override;
    int getParameterStructure(const char* path, StringH& xml) override;
    int setParameterValue(const char* path, const char* name, const char* value, bool& flag1, bool& flag2) override;
    int fileLoadParameter(const char* filePath) override;
    int fileSaveParameter(const char* filePath) override;
    int queryText0E(StringH& text) override;
    void getCameraType(StringH& type) override;
    void getName(StringH& name) override;

    int setProtocolTimeout(int milliseconds) override;
    int getDataPort(uint32_t& port) override;
    int sendFlag10009(bool flag) override;
    int getAutoLoadParams(bool& flag) override;
    int configureCameraBuffer(int value) override;
    int queryValue15(uint32_t& value) override;
    int sendRequest16() override;
    int setComParameters(const char* cameraIp, int dataPort, int redundancyPort, int fastMode) override;

    virtual int requestControl(bool flag, uint32_t pcPort, uint32_t& cameraPort, uint32_t timeoutMs);
    virtual int setupChannel(bool flag, uint32_t kind, uint32_t pcPort, uint32_t& cameraPort);
    virtual ComEthernet* createControlChannel();
    virtual ComEthernet* createErrorChannel();
    virtual IUDPConnection* createUdpConnection();

    int sendStreamConfiguration(int32_t fastMode, uint32_t bufferValue, uint16_t dataPort, uint16_t redundancyPort);
    int sendParameterXml(const std::string& xml, bool& flag1, bool& flag2);
    int sendParameterValue(const std::string& path, const std::string& name, const std::string& value, bool& flag1,
                           bool& flag2);
    int queryParameterXml(const std::string& requestBody, std::string& xml);
    int queryParameterValue(const std::string& path, const std::string& name, std::string& value);

    bool isConnected() const { return m_connected; }
    // Passes a new reply time-out to the control layer while one exists.
    void applyProtocolTimeout(uint32_t timeoutMs);
    // The camera's handshake port is fixed; a different one reaches a camera behind port forwarding.
    void setRequestControlPort(uint16_t port) { m_requestControlPort = port; }

protected:
    // The handshake's fixed pause before its reply is read; a peer that answers at once needs none.
    virtual void pause(uint32_t milliseconds);

private:
    void releaseChannels();
    int failConnect(int status);
    uint16_t redundancyPortForStream() const;
    // The reply ids an operation takes: the one it expects and the alternatives it names. A reply of any
    // other id is dropped while the request waits on.
    typedef std::vector<uint32_t> ReplyIds;

    // Pattern steps 1 to 3: 1 not connected, 3 no awaited reply within the time-out, else 0 with the reply.
    int exchange(uint32_t requestId, const std::string& body, const ReplyIds& awaited, std::string& reply,
                 tavol_proto::Control::AckMatch ackMatch = tavol_proto::Control::AckMatch::AnyRequest);
    int exchangeWithTimeout(uint32_t requestId, const std::string& body, const ReplyIds& awaited, std::string& reply,
                            uint32_t timeoutMs);
    // Acknowledged requests: a strict one takes only the acknowledgement that names it, a loose one any.
    // special maps one status to its code.
    int acknowledged(uint32_t requestId, const std::string& body, bool strict, uint32_t specialStatus,
                     int specialCode, int otherCode);
    int checkAck(const std::string& reply, uint32_t specialStatus, int specialCode, int otherCode);
    int parameterResult(const std::string& reply, bool& flag1, bool& flag2);

    bool m_connected;
    ComEthernet* m_controlChannel;
    ComEthernet* m_errorChannel;
    tavol_proto::Physical* m_physicalLayer;
    tavol_proto::Control* m_controlLayer;
    tavol_proto::Compound* m_compoundLayer;
    tavol_proto::Error* m_errorLayer;
    std::string m_name;
    uint32_t m_dataPort;
    PcParametersTavol* m_pcParameters;
    LogSource* m_logSource;
    int32_t m_redundancyPort;
    int32_t m_fastMode;
    uint32_t m_cameraBuffer;
    IUDPConnectionFactory* m_connectionFactory;
    uint16_t m_requestControlPort;
};

} // namespace opix
