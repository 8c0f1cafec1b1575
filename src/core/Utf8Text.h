// UTF-8 as the core's XML files declare it: every header.xml, events.xml and cfg_zav.xml says
// encoding="UTF-8", so a text that goes into one must be well-formed UTF-8 of characters that XML allows.
// Texts arrive from the GUI as bytes; this decides which of them such a file can carry, and gives a
// readable form of any text for a reply that quotes it.
#pragma once

#include <string>

namespace Utf8Text {

// Well-formed UTF-8 (shortest form, at most U+10FFFF) without surrogates and without U+FFFE and U+FFFF,
// which XML excludes. Control characters are ASCII and pass here; whether a file can carry them is
// decided apart (TextFormat::IsXmlStorable).
bool IsValid(const std::string& text);

// The text with each byte that does not start a sequence IsValid accepts replaced by U+FFFD, so a reply
// or notification that quotes a refused text is itself valid UTF-8.
std::string Readable(const std::string& text);

}  // namespace Utf8Text
