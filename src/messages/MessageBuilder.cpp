/*
 * Fills protobuf messages that the caller owns; each function clears its target first, so a reused
 * object keeps nothing from an earlier answer, and display text goes through FillText.
 */
#include "messages/MessageBuilder.h"

const char* const CMessageBuilder::kInvalidMessageType = "Invalid message type!";
const char* const CMessageBuilder::kInvalidInMessage = "Invalid in message {0} !";

void CMessageBuilder::FillText(zav::protobuf::LocalizableMessage& out, const std::string& text)
{
    out.Clear();
    out.set_formatsyntax(zav::protobuf::LocalizableMessage::messageFormat);
    out.set_msgid(text);
}

void CMessageBuilder::FillPattern(zav::protobuf::LocalizableMessage& out, const std::string& pattern, double value)
{
    // FillText also clears the parameters, so it must run before the value is added.
    FillText(out, pattern);
    out.add_parameters()->set_doubleparameter(value);
}

void CMessageBuilder::FillProcessingFailed(zav::protobuf::MessageProcessingFailed& out, const std::string& reason,
                                           const std::string& detail)
{
    out.Clear();
    FillText(*out.mutable_message(), reason + " -> " + detail);
}

void CMessageBuilder::FillSuccess(zav::protobuf::SuccessResponse& out, bool successful, const std::string& reason)
{
    out.Clear();
    out.set_wasactionsuccessful(successful);
    // Calling mutable_failurereason() would already mark the field as present, even with an empty
    // text.
    if (!reason.empty()) {
        FillText(*out.mutable_failurereason(), reason);
    }
}
