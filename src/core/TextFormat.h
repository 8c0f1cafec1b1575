// Number and text formatting shared by every writer of the core's files and messages.
// Numbers are written in the C locale whatever the process locale is, so files read back the same.
#pragma once

#include <string>

namespace TextFormat {

// A text that reads back as the very same double: 16 significant digits ("%.16g") where they do, 17 where
// they do not; NaN is written "nan", infinities "inf" / "-inf". Every writer of numbers into the core's
// files and messages uses it, so a stored value is the value that was taken.
std::string FormatDouble(double value);

// Scientific notation with the given digits after the point, an upper-case E and an exponent of at
// least three digits with its sign, as the stored files show: 123.45 with 3 digits gives "1.235E+002".
std::string FormatExponent3(double value, int digitsAfterPoint);

// Escapes & < > " ' and CR for XML texts and attribute values written by hand, so that a reader gets the
// very text back.
std::string XmlEscape(const std::string& text);
// XmlEscape, and TAB and LF as references too: a reader keeps them in an attribute value only as such.
std::string XmlEscapeAttribute(const std::string& text);

// Whether the text holds a control character that XML 1.0 does not allow (all but TAB, LF and CR, not even
// as a character reference) or DEL, which the core's readers refuse as well.
bool HasControlCharacter(const std::string& text);

// Whether a file written by hand can carry the text: no such control character, and valid UTF-8 as the
// files declare (Utf8Text::IsValid). A text that fails is refused where it enters the core rather than
// changed.
bool IsXmlStorable(const std::string& text);

}  // namespace TextFormat
