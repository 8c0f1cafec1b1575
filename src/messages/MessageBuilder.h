// Fills the display texts and the two general answers of the GUI link the way the core always sends
// them: every LocalizableMessage with the syntax messageFormat and nothing but its msgID (and, for the
// progress patterns, one real parameter); a MessageProcessingFailed whose msgID joins a reason and a
// detail as "%s -> %s"; a SuccessResponse that carries a failureReason only when there is a text.
#pragma once

#include <string>

#include "messages/CommonApp.pb.h"

class CMessageBuilder {
public:
    // The reasons of MessageProcessingFailed; "{0}" stays in the text, unreplaced.
    static const char* const kInvalidMessageType;  // "Invalid message type!"
    static const char* const kInvalidInMessage;    // "Invalid in message {0} !"

    // A finished text: messageFormat, msgID, no other field.
    static void FillText(zav::protobuf::LocalizableMessage& out, const std::string& text);

    // A pattern with one placeholder "{0}" filled by one real value.
    static void FillPattern(zav::protobuf::LocalizableMessage& out, const std::string& pattern, double value);

    // msgID = reason + " -> " + detail.
    static void FillProcessingFailed(zav::protobuf::MessageProcessingFailed& out, const std::string& reason,
                                     const std::string& detail);

    // wasActionSuccessful = successful; failureReason only when reason is not empty.
    static void FillSuccess(zav::protobuf::SuccessResponse& out, bool successful, const std::string& reason = "");
};
