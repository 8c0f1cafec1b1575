// An exception's message followed by those of the exceptions nested in it, outermost first, joined by
// " - ": one line that says what failed and why, for standard error and the GUI's answers.
#pragma once

#include <string>

namespace Poco {
class Exception;
}

std::string ExceptionMessageChain(const Poco::Exception& exception);
