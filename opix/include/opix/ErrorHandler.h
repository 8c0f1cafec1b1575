// The user's receiver of the library's log lines. The library calls handleErrorInternal with the line in a
// string handle; it hands the text on to the user's handleError. Both run with the log's lock held, so two
// calls never overlap and a line that the handler itself logs is dropped.
#pragma once

#include "Export.h"
#include "StringH.h"

#include <string>

namespace opix {

class OPIX_EXPORT ErrorHandler {
public:
    virtual ~ErrorHandler();

    // severity: 0 message, 1 warning, 2 error, 3 fatal; line: the whole log line, time and source included.
    virtual void handleError(int severity, const std::string& line) = 0;

    void handleErrorInternal(int severity, const StringH& line)
    {
        handleError(severity, std::string(line.c_str(), line.length()));
    }
};

} // namespace opix
