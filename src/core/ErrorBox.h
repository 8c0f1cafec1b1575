// Framed error reports for the logs: the text between two lines of dashes, so that an error stands out in a
// busy log. Used by the threads, the data model and the GUI server. A box is logged at notice priority, yet
// it tells why something failed: the log file knows a box by its frame and writes it out at once.
#pragma once

#include <string>

namespace Poco {
class Exception;
}

// 67 dashes, the text, 67 dashes; every line ends with "\n".
std::string FormatErrorBox(const std::string& text);

// 68 dashes, the text, "Exception message:", the message indented by a tab, 68 dashes.
std::string FormatExceptionBox(const std::string& text, const std::string& message);

// 68 dashes, the text, the exception's own message and one "InnerException message" line per nested
// exception from the outermost inwards, 68 dashes. Messages are the bare texts, without class names.
std::string FormatPocoExceptionBox(const Poco::Exception& exception, const std::string& text);

// Whether the text is one of the boxes above: it opens and closes with the same rule.
bool IsErrorBox(const std::string& text);
