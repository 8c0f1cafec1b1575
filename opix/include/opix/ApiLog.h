// The library's one process-wide log. A line goes to the log file when one is open and to the user's
// ErrorHandler when one is installed; with neither, nothing is written. Writing a sourced line never waits:
// a line that meets the log busy (another thread writing, or a handler logging from inside its callback)
// is dropped, so logging can never deadlock a camera or grabber thread.
#pragma once

#include "Export.h"

#include <cstdint>
#include <string>

namespace opix {

class ErrorHandler;
class LogSource;

class OPIX_EXPORT ApiLog {
public:
    enum Severity { SevMessage = 0, SevWarning = 1, SevError = 2, SevFatal = 3 };

    // The one log, created on first use.
    static ApiLog* instance();

    ApiLog(const ApiLog&) = delete;
    ApiLog& operator=(const ApiLog&) = delete;

    // A new source with verbosity 1, owned by the caller.
    LogSource* createSource(const std::string& name);
    LogSource* createSource(const char* name);

    // "hh:mm:ss <source> body"; dropped when the log is busy.
    void write(const LogSource& source, int32_t code, const std::string& text, int severity, const char* file,
               int32_t line);
    // The body alone, waiting for the log.
    void writeUnsourced(int32_t code, const std::string& text, int severity, const char* file, int32_t line);

    // Appends a start block to the file (closing one already open); false when it cannot be opened.
    bool openFile(const char* path);
    // Appends a close block and closes the file; nothing when none is open.
    void closeFile();
    // Installs the handler (null removes it); the log does not own it.
    void setErrorHandler(ErrorHandler* handler);

    // "Message: text", "Error: 6002 : text", "Warning: 1 (file:12) :text".
    static std::string formatBody(int32_t code, const std::string& text, int severity, const char* file,
                                  int32_t line);

    // Ends the log when the library is unloaded: an open file is closed without a close block.
    OPIX_LOCAL static void destroy();

private:
    struct Impl;

    ApiLog();
    ~ApiLog();

    void deliver(const std::string& line, int severity);

    Impl* m_impl;
};

} // namespace opix
