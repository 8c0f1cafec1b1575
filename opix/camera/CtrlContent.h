// The requests and replies of the camera control protocol: their ids, the small codecs that split a reply as
// the requester holds it (id, transaction, body), and the builders and splitters of the bodies.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace opix {

namespace ctrl {
// Requests.
const uint32_t kReset = 2;
const uint32_t kGetState = 3;
const uint32_t kGetActiveConf = 4;
const uint32_t kStart = 5;
const uint32_t kStop = 6;
const uint32_t kGetAvailableConfs = 7;
const uint32_t kGetCameraInfo = 9;
const uint32_t kRequestControl = 0xC;
const uint32_t kSetupChannel = 0xD;
const uint32_t kQueryText0E = 0xE;
const uint32_t kRequest10 = 0x10;
const uint32_t kRequest11 = 0x11;
const uint32_t kGetAutoLoadParams = 0x12;
const uint32_t kQueryValue13 = 0x13;
const uint32_t kStreamConfiguration = 0x14;
const uint32_t kQueryValue15 = 0x15;
const uint32_t kRequest16 = 0x16;
const uint32_t kSetActiveConf = 0x10001;
const uint32_t kLoadParameters = 0x10002;
const uint32_t kSetParameter = 0x10003;
const uint32_t kGetParameters = 0x10004;
const uint32_t kGetParameterValue = 0x10005;
const uint32_t kGetDataFormat = 0x10006;
const uint32_t kFlag10009 = 0x10009;
const uint32_t kBlock1000A = 0x1000A;

// Replies.
const uint32_t CTRL_MSG_ACK = 0x20001;
const uint32_t CTRL_MSG_STATE = 0x20002;
const uint32_t CTRL_MSG_ACTIVE_CONF = 0x20003;
const uint32_t CTRL_MSG_PARAMETERS = 0x20004;
const uint32_t CTRL_MSG_PARAMETER_VALUE = 0x20005;
const uint32_t CTRL_MSG_DATA_FORMAT = 0x20006;
const uint32_t kNoFastModeReply = 0x20008;
const uint32_t CTRL_MSG_AVAILABLE_CONFS = 0x20009;
const uint32_t kParameterResultReply = 0x2000A;
const uint32_t CTRL_MSG_MEAS_STATUS = 0x2000B;
const uint32_t CTRL_MSG_CAMERA_INFO = 0x2000C;
const uint32_t CTRL_MSG_CHANNEL_SETUP_RESPONSE = 0x2000E;
const uint32_t kTextReply = 0x2000F;
const uint32_t CTRL_MSG_AUTOLOADPARAMS = 0x20010;
const uint32_t kNumberReply12 = 0x20012;
const uint32_t kNumberReply13 = 0x20013;

// Offset of the body in a reply as the requester holds it.
const size_t kReplyBodyOffset = 8;
} // namespace ctrl

struct CtrlContentHead {
    uint32_t id;
    uint32_t transaction;
};

struct CtrlContent {
    uint32_t id;
    uint32_t transaction;
    std::string body;
};

// Throw std::runtime_error "bad indata to stringToCtrlContentHead" for fewer than 8 bytes.
CtrlContentHead stringToCtrlContentHead(const std::string& reply);
CtrlContent stringToCtrlContent(const std::string& reply);
// (acknowledged request id, status); std::runtime_error "error unpacking CTRL_MSG_ACK".
std::pair<uint32_t, uint32_t> ctrlContentToAck(const CtrlContent& content);
// The two words; std::runtime_error "error unpacking CTRL_MSG_AUTOLOADPARAMS".
std::pair<uint32_t, uint32_t> ctrlContentToAutoLoadParams(const CtrlContent& content);

// The word at offset of text, or false when the text is too short for it.
bool readU32(const std::string& text, size_t offset, uint32_t& value);
// The bytes from offset up to the first NUL or the end; empty when offset lies beyond the end.
std::string readTextToNul(const std::string& text, size_t offset);
// The text followed by one NUL byte.
std::string withNul(const std::string& text);
// A 16-bit value as two bytes, most significant first.
std::string u16NetworkOrder(uint16_t value);
uint16_t readU16NetworkOrder(const std::string& text, size_t offset);

// Bodies.
// Channel setup (0xD): kind, flag field (1 for false), PC address and port in network order, 2 zero bytes.
std::string setupChannelBody(uint32_t kind, bool flag, uint32_t pcAddressHostOrder, uint16_t pcPort);
// Stream configuration (0x14): fast mode, buffer value, data port in the low and redundancy port in the high
// 16 bits.
std::string streamConfigurationBody(int32_t fastMode, uint32_t bufferValue, uint16_t dataPort,
                                    uint16_t redundancyPort);
// The 32-byte request-control datagram on logical channel 0x200.
std::string requestControlDatagram(bool flag, uint32_t pcAddressNetworkOrder, uint16_t pcPort);

// Configuration names cut at every comma; the last one cut at its first NUL.
std::vector<std::string> splitAvailableConfigurations(const std::string& text);
// The three NUL-terminated texts from offset; false when any NUL is missing.
bool splitCameraInfo(const std::string& reply, size_t offset, std::string& first, std::string& second,
                     std::string& third);

} // namespace opix
