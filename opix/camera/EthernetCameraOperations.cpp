// The camera operations of the Ethernet camera that are one request and one reply each: state, commands,
// information, configurations, data format and the camera-side parameter requests.
#include "EthernetCameraImpl.h"

#include "Control.h"
#include "CtrlContent.h"
#include "PcParametersTavol.h"

#include "opix/StringUtils.h"

#include <stdexcept>

namespace opix {

namespace {
// Means that a request has no status with a code of its own. 0 is free for this because checkAck
// has already returned kOk for a status of 0 before it compares.
const uint32_t kNoSpecialStatus = 0;
const uint32_t kAckStatusABE3 = 0xABE3;
const uint32_t kAckStatus55AA = 0x55AA;
const uint32_t kAckStatusAFDC = 0xAFDC;
const uint32_t kParameterStatusA030 = 0xA030;
const uint32_t kParameterStatusA031 = 0xA031;

// The position of a text is its CameraState value, so the order must match that enum and the count
// must match the loop bound in getCameraState.
const char* const kStateTexts[] = {"Not Initialized", "Initialized", "Waiting for enable", "Running",
                                   "Halted",          "Error",       "Unknown State"};

// Gives 0 for a reply too short to hold an id, so callers can compare ids without checking the
// length first.
uint32_t replyId(const std::string& reply)
{
    uint32_t id = 0;
    return readU32(reply, 0, id) ? id : 0;
}
} // namespace

// The operations in this file send through here. The connection check also keeps m_controlLayer
// from being used while it is null, as it is before connect and after disconnect. Any failure of
// transact is reported as kNoReply.
int EthernetCameraImpl::exchange(uint32_t requestId, const std::string& body, const ReplyIds& awaited,
                                 std::string& reply, tavol_proto::Control::AckMatch ackMatch)
{
    if (!m_connected)
        return kNotConnected;
    return m_controlLayer->transact(requestId, body, reply, awaited, ackMatch) == 0 ? kOk : kNoReply;
}

// Changes the control layer's time-out for one request only. It needs its own connection check
// because setTimeout uses the control layer before exchange gets to make that check.
int EthernetCameraImpl::exchangeWithTimeout(uint32_t requestId, const std::string& body, const ReplyIds& awaited,
                                            std::string& reply, uint32_t timeoutMs)
{
    if (!m_connected)
        return kNotConnected;
    m_controlLayer->setTimeout(timeoutMs);
    int status = exchange(requestId, body, awaited, reply);
    // Restored from the parameters rather than from a saved copy, so the layer ends up with the
    // currently configured time-out.
    m_controlLayer->setTimeout(static_cast<uint32_t>(m_pcParameters->protocolTimeout()));
    return status;
}

// Turns an acknowledgement into a status code. Status 0 is success, the one special status gives
// specialCode, and any other gives otherCode.
int EthernetCameraImpl::checkAck(const std::string& reply, uint32_t specialStatus, int specialCode, int otherCode)
{
    std::pair<uint32_t, uint32_t> ack;
    try {
        ack = ctrlContentToAck(stringToCtrlContent(reply));
    } catch (const std::runtime_error&) {
        // The parser reports a reply it cannot read by throwing; the camera operations report by
        // status code, so the exception ends here.
        return kUnexpectedReply;
    }
    if (ack.second == 0)
        return kOk;
    if (specialStatus != kNoSpecialStatus && ack.second == specialStatus)
        return specialCode;
    return otherCode;
}

int EthernetCameraImpl::acknowledged(uint32_t requestId, const std::string& body, bool strict,
                                     uint32_t specialStatus, int specialCode, int otherCode)
{
    std::string reply;
    // A strict request takes only the acknowledgement that names it; the control layer drops any other
    // while the request waits on, so a late answer to an earlier request never fails this one.
    int status = exchange(requestId, body, {ctrl::CTRL_MSG_ACK}, reply,
                          strict ? tavol_proto::Control::AckMatch::ThisRequest : tavol_proto::Control::AckMatch::AnyRequest);
    // Without a reply there is nothing to parse, so kNotConnected and kNoReply go straight back to
    // the caller.
    if (status != kOk)
        return status;
    return checkAck(reply, specialStatus, specialCode, otherCode);
}

int EthernetCameraImpl::reset() { return acknowledged(ctrl::kReset, "", true, kNoSpecialStatus, 0, kCameraRefused); }

int EthernetCameraImpl::start() { return acknowledged(ctrl::kStart, "", true, kNoSpecialStatus, 0, kCameraRefused); }

// A status of 0xABE3 gives kStopStatusABE3 (11); any other nonzero status gives kCameraRefused
// (14).
int EthernetCameraImpl::stop()
{
    return acknowledged(ctrl::kStop, "", true, kAckStatusABE3, kStopStatusABE3, kCameraRefused);
}

int EthernetCameraImpl::sendRequest11()
{
    return acknowledged(ctrl::kRequest11, "", false, kNoSpecialStatus, 0, kCameraRefused);
}

int EthernetCameraImpl::sendRequest10()
{
    return acknowledged(ctrl::kRequest10, "", false, kNoSpecialStatus, 0, kCameraRefused);
}

// The body is a four-byte length followed by the data, so a block of 3 bytes makes a body of 7. It
// waits up to kLongRequestTimeoutMs instead of the configured time-out, and a nonzero status gives
// kBlockOrTextRefused.
int EthernetCameraImpl::sendBlock1000A(const uint8_t* data, uint32_t length)
{
    // Checked before the body is built, so a block is not copied for nothing.
    if (!m_connected)
        return kNotConnected;
    std::string body = u32ToString(length);
    if (data != nullptr)
        body.append(reinterpret_cast<const char*>(data), length);
    std::string reply;
    int status = exchangeWithTimeout(ctrl::kBlock1000A, body, {ctrl::CTRL_MSG_ACK}, reply, kLongRequestTimeoutMs);
    if (status != kOk)
        return status;
    return checkAck(reply, kNoSpecialStatus, 0, kBlockOrTextRefused);
}

// The flag travels as a whole 32-bit word, 1 or 0. Status 0x55AA gives kFlagStatus55AA (18).
int EthernetCameraImpl::sendFlag10009(bool flag)
{
    return acknowledged(ctrl::kFlag10009, u32ToString(flag ? 1 : 0), false, kAckStatus55AA, kFlagStatus55AA,
                        kCameraRefused);
}

// Sends a single zero word as its body. Status 0xAFDC gives kRequest16StatusAFDC (21).
int EthernetCameraImpl::sendRequest16()
{
    return acknowledged(ctrl::kRequest16, u32ToString(0), true, kAckStatusAFDC, kRequest16StatusAFDC,
                        kCameraRefused);
}

// The camera reports its state as text, which is looked up in kStateTexts. state is written only
// on a match.
int EthernetCameraImpl::getCameraState(CameraState& state)
{
    std::string reply;
    int status = exchange(ctrl::kGetState, "", {ctrl::CTRL_MSG_STATE}, reply);
    if (status != kOk)
        return status;
    if (replyId(reply) != ctrl::CTRL_MSG_STATE)
        return kUnexpectedReply;
    const std::string text = readTextToNul(reply, ctrl::kReplyBodyOffset);
    // Case is ignored, so "running" gives the value 3. "Unknown State" is a listed text and
    // succeeds with 6, while a text that is not in the table gives kUnexpectedReply.
    for (int value = 0; value < 7; ++value) {
        if (equalsNoCase(text, kStateTexts[value])) {
            state = static_cast<CameraState>(value);
            return kOk;
        }
    }
    return kUnexpectedReply;
}

int EthernetCameraImpl::getCameraInfo(StringH& first, StringH& second, StringH& third)
{
    std::string reply;
    int status = exchange(ctrl::kGetCameraInfo, "", {ctrl::CTRL_MSG_CAMERA_INFO}, reply);
    if (status != kOk)
        return status;
    // The texts are split into locals first, so the caller's three strings stay untouched unless
    // the whole reply is usable.
    std::string texts[3];
    if (replyId(reply) != ctrl::CTRL_MSG_CAMERA_INFO ||
        !splitCameraInfo(reply, ctrl::kReplyBodyOffset, texts[0], texts[1], texts[2]))
        return kUnexpectedReply;
    first.init(texts[0]);
    second.init(texts[1]);
    third.init(texts[2]);
    return kOk;
}

int EthernetCameraImpl::queryValue13(uint32_t& value)
{
    std::string reply;
    int status = exchange(ctrl::kQueryValue13, "", {ctrl::kNumberReply12}, reply);
    if (status != kOk)
        return status;
    uint32_t word = 0;
    if (replyId(reply) != ctrl::kNumberReply12 || !readU32(reply, ctrl::kReplyBodyOffset, word))
        return kUnexpectedReply;
    value = word;
    return kOk;
}

// The numbers in the names do not pair up: this query is answered by kNumberReply13, while
// queryValue13 is answered by kNumberReply12. Swapping them would leave the request waiting until
// its time-out.
int EthernetCameraImpl::queryValue15(uint32_t& value)
{
    std::string reply;
    int status = exchange(ctrl::kQueryValue15, "", {ctrl::kNumberReply13}, reply);
    if (status != kOk)
        return status;
    uint32_t word = 0;
    if (replyId(reply) != ctrl::kNumberReply13 || !readU32(reply, ctrl::kReplyBodyOffset, word))
        return kUnexpectedReply;
    value = word;
    return kOk;
}

int EthernetCameraImpl::getAvailableConfigurations(StringVH& names)
{
    // exchange makes the same check, but here it must come before names.init, so that a call while
    // disconnected leaves the caller's list alone. Once connected, a failed request leaves the
    // list freshly initialised with no names added.
    if (!m_connected)
        return kNotConnected;
    names.init();
    std::string reply;
    int status = exchange(ctrl::kGetAvailableConfs, "", {ctrl::CTRL_MSG_AVAILABLE_CONFS}, reply);
    if (status != kOk)
        return status;
    if (replyId(reply) != ctrl::CTRL_MSG_AVAILABLE_CONFS)
        return kUnexpectedReply;
    for (const std::string& name : splitAvailableConfigurations(reply.substr(ctrl::kReplyBodyOffset)))
        names.add(name);
    return kOk;
}

int EthernetCameraImpl::setActiveConfiguration(const char* name)
{
    // Comes before the connection check, so a null name gives kBadArgument even while
    // disconnected.
    if (name == nullptr)
        return kBadArgument;
    return acknowledged(ctrl::kSetActiveConf, withNul(name), true, kNoSpecialStatus, 0, kCameraRefused);
}

int EthernetCameraImpl::getActiveConfiguration(StringH& name)
{
    std::string reply;
    int status = exchange(ctrl::kGetActiveConf, "", {ctrl::CTRL_MSG_ACTIVE_CONF}, reply);
    if (status != kOk)
        return status;
    if (replyId(reply) != ctrl::CTRL_MSG_ACTIVE_CONF)
        return kUnexpectedReply;
    name.init(readTextToNul(reply, ctrl::kReplyBodyOffset));
    return kOk;
}

int EthernetCameraImpl::getDataFormat(const char* configuration, StringH& xml)
{
    if (configuration == nullptr)
        return kBadArgument;
    const std::string name = configuration;
    std::string reply;
    // An empty name is sent as an empty body, not as a lone NUL byte.
    int status = exchange(ctrl::kGetDataFormat, name.empty() ? std::string() : withNul(name),
                          {ctrl::CTRL_MSG_DATA_FORMAT}, reply);
    if (status != kOk)
        return status;
    uint32_t cameraStatus = 0;
    if (replyId(reply) != ctrl::CTRL_MSG_DATA_FORMAT || !readU32(reply, ctrl::kReplyBodyOffset, cameraStatus))
        return kUnexpectedReply;
    // The successful read of the status word proves that the reply reaches this offset, so substr
    // cannot throw; a reply that ends there gives an empty text. xml is filled even when the
    // camera reports a failure and kCameraRefused is returned.
    xml.init(reply.substr(ctrl::kReplyBodyOffset + 4));
    return cameraStatus == 0 ? kOk : kCameraRefused;
}

int EthernetCameraImpl::queryText0E(StringH& text)
{
    std::string reply;
    // The acknowledgement is also awaited because the camera can answer with it instead of the
    // text. Leaving it out would drop that answer and keep the request waiting for the full 10000
    // ms.
    int status = exchangeWithTimeout(ctrl::kQueryText0E, "", {ctrl::kTextReply, ctrl::CTRL_MSG_ACK}, reply,
                                     kLongRequestTimeoutMs);
    if (status != kOk)
        return status;
    const uint32_t id = replyId(reply);
    // An acknowledgement counts as a refusal here whatever its status says.
    if (id == ctrl::CTRL_MSG_ACK)
        return kBlockOrTextRefused;
    uint32_t cameraStatus = 0;
    if (id != ctrl::kTextReply || !readU32(reply, ctrl::kReplyBodyOffset, cameraStatus))
        return kUnexpectedReply;
    if (cameraStatus != 0)
        return kCameraRefused;
    // The text starts after two words, of which only the first is read. Without this check substr
    // would throw on a reply that ends before the second word does; one that ends right after it
    // gives an empty text.
    if (reply.size() < ctrl::kReplyBodyOffset + 8)
        return kUnexpectedReply;
    text.init(reply.substr(ctrl::kReplyBodyOffset + 8));
    return kOk;
}

int EthernetCameraImpl::getAutoLoadParams(bool& flag)
{
    std::string reply;
    int status = exchange(ctrl::kGetAutoLoadParams, "", {ctrl::CTRL_MSG_AUTOLOADPARAMS}, reply);
    if (status != kOk)
        return status;
    try {
        // The parser throws before the assignment, so flag keeps its old value when the reply is
        // unreadable.
        flag = ctrlContentToAutoLoadParams(stringToCtrlContent(reply)).second != 0;
    } catch (const std::runtime_error&) {
        return kUnexpectedReply;
    }
    return kOk;
}

// Reads three words: two statuses and a set of flags. With words 0, 5 and 3, both flags become
// true and the result is kParametersRejectedSecond (12). If both statuses are nonzero, the first
// decides.
int EthernetCameraImpl::parameterResult(const std::string& reply, bool& flag1, bool& flag2)
{
    uint32_t first = 0, second = 0, flags = 0;
    if (replyId(reply) != ctrl::kParameterResultReply || !readU32(reply, ctrl::kReplyBodyOffset, first) ||
        !readU32(reply, ctrl::kReplyBodyOffset + 4, second) || !readU32(reply, ctrl::kReplyBodyOffset + 8, flags))
        return kUnexpectedReply;
    // Set before the statuses are judged, so the caller gets the flags for rejected parameters
    // too.
    flag1 = (flags & 1u) != 0;
    flag2 = (flags & 2u) != 0;
    if (first != 0)
        return kParametersRejectedFirst;
    return second != 0 ? kParametersRejectedSecond : kOk;
}

int EthernetCameraImpl::sendParameterXml(const std::string& xml, bool& flag1, bool& flag2)
{
    std::string reply;
    int status = exchange(ctrl::kLoadParameters, withNul(xml), {ctrl::kParameterResultReply}, reply);
    // The flags are not written if the request itself fails, so callers should give them a
    // starting value.
    return status != kOk ? status : parameterResult(reply, flag1, flag2);
}

int EthernetCameraImpl::sendParameterValue(const std::string& path, const std::string& name,
                                           const std::string& value, bool& flag1, bool& flag2)
{
    std::string reply;
    // The NUL after each string is what separates path, name and value, so an empty path must
    // still send its own.
    int status = exchange(ctrl::kSetParameter, withNul(path) + withNul(name) + withNul(value),
                          {ctrl::kParameterResultReply}, reply);
    return status != kOk ? status : parameterResult(reply, flag1, flag2);
}

// The caller supplies the finished request body. As in getDataFormat, xml receives what the camera
// sent even when the result is kCameraRefused.
int EthernetCameraImpl::queryParameterXml(const std::string& requestBody, std::string& xml)
{
    std::string reply;
    int status = exchange(ctrl::kGetParameters, requestBody, {ctrl::CTRL_MSG_PARAMETERS}, reply);
    if (status != kOk)
        return status;
    uint32_t cameraStatus = 0;
    if (replyId(reply) != ctrl::CTRL_MSG_PARAMETERS || !readU32(reply, ctrl::kReplyBodyOffset, cameraStatus))
        return kUnexpectedReply;
    xml = reply.substr(ctrl::kReplyBodyOffset + 4);
    return cameraStatus == 0 ? kOk : kCameraRefused;
}

int EthernetCameraImpl::queryParameterValue(const std::string& path, const std::string& name, std::string& value)
{
    std::string reply;
    int status = exchange(ctrl::kGetParameterValue, withNul(path) + withNul(name), {ctrl::CTRL_MSG_PARAMETER_VALUE},
                          reply);
    if (status != kOk)
        return status;
    uint32_t cameraStatus = 0;
    if (replyId(reply) != ctrl::CTRL_MSG_PARAMETER_VALUE || !readU32(reply, ctrl::kReplyBodyOffset, cameraStatus))
        return kUnexpectedReply;
    // Assigned before the status is judged, so value can change even when the call fails.
    value = reply.substr(ctrl::kReplyBodyOffset + 4);
    if (cameraStatus == 0)
        return kOk;
    // Both statuses get the same code, kParameterNotFound (7), so callers can tell a missing
    // parameter from other refusals.
    if (cameraStatus == kParameterStatusA030 || cameraStatus == kParameterStatusA031)
        return kParameterNotFound;
    return kCameraRefused;
}

} // namespace opix
