/*
 * Turns a camera error report into one line of the library log. onMessage checks the length first
 * and then calls toLogLine, which reads fixed byte positions and so relies on that check.
 */
#include "Error.h"

#include "ControlProtocolConstants.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

namespace tavol_proto {

namespace {
const size_t kCodeOffset = 12;
const size_t kTextOffset = 16;
const size_t kTextBytes = 80;
const size_t kLineOffset = 156;
const size_t kKindOffset = 160;
}

Error::Error(const std::string& name) : UpperProtocol(kErrorChannel, name + "-err_proto") {}

Error::LogLine Error::toLogLine(const std::string& message)
{
    // The code word packs two numbers: 0x00020005 gives "Trace: 2" from its high half and log code
    // 5 from its low half.
    const uint32_t code = opix::stringToU32(message.substr(kCodeOffset, 4));
    std::string text = message.substr(kTextOffset, kTextBytes);
    text = text.substr(0, text.find('\0'));
    const int32_t line = static_cast<int32_t>(opix::stringToU32(message.substr(kLineOffset, 4)));
    const uint32_t kind = opix::stringToU32(message.substr(kKindOffset, 4));
    const std::string trace = "Trace: " + std::to_string(code >> 16);

    LogLine result{static_cast<int32_t>(code & 0xFFFFu), opix::ApiLog::SevError, trace + ". " + text};
    // A kind other than 0, 2 or 3 keeps the SevError line built above.
    if (kind == 0) {
        result.severity = opix::ApiLog::SevFatal;
        result.text = trace + " Line:" + std::to_string(line) + ". " + text;
    } else if (kind == 2) {
        result.severity = opix::ApiLog::SevWarning;
    } else if (kind == 3) {
        result.severity = opix::ApiLog::SevMessage;
        result.text = text;
    }
    return result;
}

int32_t Error::onMessage(const std::string& message)
{
    // A datagram cut short carries no whole report; it is dropped rather than read beyond its end.
    if (message.size() >= kErrorMessageBytes) {
        LogLine line = toLogLine(message);
        log().log(line.code, line.text, line.severity);
    }
    // The full size is returned for a dropped message too.
    return static_cast<int32_t>(message.size());
}

} // namespace tavol_proto
