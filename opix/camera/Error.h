// The layer of the camera's error and trace messages (logical channel 0x1000): each becomes one line of the
// library log.
#pragma once

#include "UpperProtocol.h"

#include <cstdint>
#include <string>

namespace tavol_proto {

class Error : public UpperProtocol {
public:
    explicit Error(const std::string& name);

    int32_t onMessage(const std::string& message) override;

    struct LogLine {
        int32_t code;
        int severity;
        std::string text;
    };
    // The log line of a 164-byte error message.
    static LogLine toLogLine(const std::string& message);
};

} // namespace tavol_proto
