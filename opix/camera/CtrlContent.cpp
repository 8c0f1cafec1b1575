/*
 * Packs and unpacks the bodies of control messages. A reply is first split into id, transaction
 * and body by stringToCtrlContent, and the ctrlContentTo functions then check the id before they
 * read the words of the body. Malformed replies throw there, while readU32 and splitCameraInfo
 * report them by returning false. The body builders fix the field order and byte order of what is
 * sent.
 */
#include "CtrlContent.h"

#include "ControlProtocolConstants.h"

#include "opix/StringUtils.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace opix {

CtrlContentHead stringToCtrlContentHead(const std::string& reply)
{
    if (reply.size() < 8)
        throw std::runtime_error("bad indata to stringToCtrlContentHead");
    return CtrlContentHead{stringToU32(reply.substr(0, 4)), stringToU32(reply.substr(4, 4))};
}

CtrlContent stringToCtrlContent(const std::string& reply)
{
    CtrlContentHead head = stringToCtrlContentHead(reply);
    // The head call has already refused fewer than 8 bytes; exactly 8 give an empty body.
    return CtrlContent{head.id, head.transaction, reply.substr(8)};
}

std::pair<uint32_t, uint32_t> ctrlContentToAck(const CtrlContent& content)
{
    if (content.id != ctrl::CTRL_MSG_ACK || content.body.size() < 8)
        throw std::runtime_error("error unpacking CTRL_MSG_ACK");
    return {stringToU32(content.body.substr(0, 4)), stringToU32(content.body.substr(4, 4))};
}

std::pair<uint32_t, uint32_t> ctrlContentToAutoLoadParams(const CtrlContent& content)
{
    if (content.id != ctrl::CTRL_MSG_AUTOLOADPARAMS || content.body.size() < 8)
        throw std::runtime_error("error unpacking CTRL_MSG_AUTOLOADPARAMS");
    return {stringToU32(content.body.substr(0, 4)), stringToU32(content.body.substr(4, 4))};
}

bool readU32(const std::string& text, size_t offset, uint32_t& value)
{
    // A text of 12 bytes still has a word at offset 8 but none at 9; value is left untouched when
    // false is returned.
    if (text.size() < offset + 4)
        return false;
    value = stringToU32(text.substr(offset, 4));
    return true;
}

std::string readTextToNul(const std::string& text, size_t offset)
{
    if (offset >= text.size())
        return std::string();
    size_t end = text.find('\0', offset);
    return text.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

// The NUL needs a counted string: appending the literal "\0" would add nothing.
std::string withNul(const std::string& text) { return text + std::string(1, '\0'); }

std::string u16NetworkOrder(uint16_t value)
{
    // Port 5004 is 0x138C and gives the bytes 0x13, 0x8C.
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(value >> 8);
    bytes[1] = static_cast<char>(value & 0xFF);
    return bytes;
}

uint16_t readU16NetworkOrder(const std::string& text, size_t offset)
{
    // Both bytes must lie within the text, as no length is checked here. The casts keep a byte
    // such as 0x8C from being sign-extended where char is signed, which would overwrite the high
    // byte.
    return static_cast<uint16_t>((static_cast<uint8_t>(text[offset]) << 8) | static_cast<uint8_t>(text[offset + 1]));
}

namespace {
std::string addressNetworkOrder(uint32_t addressNetworkOrder)
{
    // The value is already in network order, so its bytes are copied as they lie in memory.
    return std::string(reinterpret_cast<const char*>(&addressNetworkOrder), 4);
}
} // namespace

std::string setupChannelBody(uint32_t kind, bool flag, uint32_t pcAddressHostOrder, uint16_t pcPort)
{
    // The flag goes out inverted, 0 for true. The address comes in host order and needs htonl
    // here, unlike the one given to requestControlDatagram.
    return u32ToString(kind) + u32ToString(flag ? 0 : 1) + addressNetworkOrder(htonl(pcAddressHostOrder)) +
           u16NetworkOrder(pcPort) + std::string(2, '\0');
}

std::string streamConfigurationBody(int32_t fastMode, uint32_t bufferValue, uint16_t dataPort,
                                    uint16_t redundancyPort)
{
    // Ports 5004 and 5005 give 0x138D138C. The cast before the shift matters: a uint16_t would be
    // promoted to int, and a port from 0x8000 up would run into the sign bit.
    return u32ToString(static_cast<uint32_t>(fastMode)) + u32ToString(bufferValue) +
           u32ToString(static_cast<uint32_t>(dataPort) | (static_cast<uint32_t>(redundancyPort) << 16));
}

std::string requestControlDatagram(bool flag, uint32_t pcAddressNetworkOrder, uint16_t pcPort)
{
    // Seven words plus the 2-byte port and 2 zero bytes: 28 + 4 = 32. This has to change along
    // with the fields below.
    const uint32_t kRequestControlBytes = 32;
    return u32ToString(tavol_proto::kRequestControlChannel) + u32ToString(0) + u32ToString(kRequestControlBytes) +
           u32ToString(ctrl::kRequestControl) + u32ToString(0) + u32ToString(flag ? 0 : 1) +
           addressNetworkOrder(pcAddressNetworkOrder) + u16NetworkOrder(pcPort) + std::string(2, '\0');
}

std::vector<std::string> splitAvailableConfigurations(const std::string& text)
{
    std::vector<std::string> names;
    std::string remaining = text;
    size_t comma;
    while ((comma = remaining.find(',')) != std::string::npos) {
        names.push_back(remaining.substr(0, comma));
        remaining = remaining.substr(comma + 1);
    }
    // The rest after the last comma is always added, so an empty text gives one empty name, and
    // "a,b" followed by a NUL gives "a" and "b".
    names.push_back(remaining.substr(0, remaining.find('\0')));
    return names;
}

bool splitCameraInfo(const std::string& reply, size_t offset, std::string& first, std::string& second,
                     std::string& third)
{
    // Collected here first, so that the caller's strings stay unchanged when a later NUL is
    // missing.
    std::string texts[3];
    size_t start = offset;
    for (std::string& text : texts) {
        size_t end = start <= reply.size() ? reply.find('\0', start) : std::string::npos;
        if (end == std::string::npos)
            return false;
        text = reply.substr(start, end - start);
        start = end + 1;
    }
    first = texts[0];
    second = texts[1];
    third = texts[2];
    return true;
}

} // namespace opix
