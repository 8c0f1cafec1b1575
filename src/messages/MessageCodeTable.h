// The table of the GUI link's message codes: which 16-bit codes exist, which message each one carries,
// in which direction it travels and how the core answers it. The GUI server validates the code of every
// incoming frame against it before it parses the payload, and refuses the codes the core does not take
// (the messages it only sends, and CommandReplaceSignalData, for which it has no handler).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "messages/MessageCodes.pb.h"

enum class EMessageDirection {
    GuiToCore,  // requests and commands
    CoreToGui,  // answers
    Both,       // Ident: the GUI's identification and the core's answer
};

struct S_MessageCodeInfo {
    zav::protobuf::MessageCodes code;
    // The generated class's descriptor function; calling it also keeps the class linked in.
    const google::protobuf::Descriptor* (*descriptor)();
    EMessageDirection direction;
    // False for a valid code that the core answers with MessageProcessingFailed.
    bool takenByCore;
    // The code of the core's answer, kNoAnswer for messages that the core only sends.
    int answerCode;
};

class CMessageCodeTable {
public:
    static constexpr int kNoAnswer = -1;
    static constexpr std::size_t kCodeCount = 42;

    // Every code, in ascending order.
    static const std::array<S_MessageCodeInfo, kCodeCount>& Entries();

    // True for exactly the codes of the table (the generated MessageCodes_IsValid).
    static bool IsValid(int code);

    // The entry of a code; nullptr for a number that is not a code.
    static const S_MessageCodeInfo* Find(int code);

    // True when the core parses and handles a message with this code.
    static bool IsTakenByCore(int code);

    // The message type that a code carries; nullptr for a number that is not a code.
    static const google::protobuf::Descriptor* MessageDescriptor(int code);

    // A new, empty message of the type that a code carries; nullptr for a number that is not a code.
    static std::unique_ptr<google::protobuf::Message> NewMessage(int code);

    // Parses a payload into a new message of the code's type. Returns nullptr when the code is no code
    // or the payload does not parse (malformed bytes or a required field missing).
    static std::unique_ptr<google::protobuf::Message> ParseMessage(int code, const void* payload,
                                                                   std::size_t payloadBytes);
};
