// The GUI reads every string field of the link as UTF-8, yet some texts the core sends come from outside
// it: folder names (Linux names files in bytes), notes read from a measurement's files, reasons that quote
// what a GUI sent. Every outgoing message passes here once before it is framed, so no handler has to repair
// its own fields: bytes that are no UTF-8 become U+FFFD. Bytes fields are binary data and stay as they are.
#pragma once

#include <google/protobuf/message.h>

namespace OutgoingText {

// Replaces, in every string field of the message at any depth, each byte that does not start a valid UTF-8
// character by U+FFFD. Strings that are valid already are not touched.
void MakeStringsValidUtf8(google::protobuf::Message& message);

}  // namespace OutgoingText
