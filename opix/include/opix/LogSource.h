// The log's face for one reporting object: it carries the object's name and a verbosity threshold, so that
// every line names where it came from. Made by ApiLog::createSource, owned by the reporting object.
#pragma once

#include "Export.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace opix {

class ApiLog;

class OPIX_EXPORT LogSource {
public:
    LogSource(const std::string& name, ApiLog* log);
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;
    ~LogSource();

    // Lines of a level above this threshold are not written.
    void setVerbosity(uint32_t level);
    uint32_t getVerbosity() const;
    const std::string& getName() const;

    // severity 0 message, 1 warning, 2 error, 3 fatal; file may be null, line is printed only with a file;
    // level 0 always appears.
    void log(int32_t code, const std::string& text, int severity, const char* file = nullptr, int32_t line = 0,
             uint32_t level = 0);

private:
    std::string m_name;
    ApiLog* m_log;
    // Set by the owner, read by whichever thread logs through the source.
    std::atomic<uint32_t> m_verbosity;
};

} // namespace opix
