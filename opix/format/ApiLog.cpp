// The library log: line formats, the optional file, the user's handler and the never-waiting sourced write.
#include "opix/ApiLog.h"

#include "LibraryLifetime.h"
#include "opix/ErrorHandler.h"
#include "opix/LogSource.h"
#include "opix/StringH.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

namespace opix {

namespace {

std::atomic<ApiLog*> g_log{nullptr};

// True while this thread holds the log's mutex (writing a line or running the handler). A std::mutex must
// not be locked, nor try-locked, again by its owner, so the owner's own calls are recognised here.
thread_local bool t_holdsLog = false;

struct HoldingLog {
    HoldingLog() { t_holdsLog = true; }
    ~HoldingLog() { t_holdsLog = false; }
};

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string timeOfDay()
{
    const std::tm local = localNow();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The 24-character calendar form "Www Mmm dd hh:mm:ss yyyy", day padded with a blank, in English whatever
// the locale.
std::string calendarNow()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm local = localNow();
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

} // namespace

struct ApiLog::Impl {
    std::ofstream file;
    ErrorHandler* handler = nullptr;
    std::mutex mutex;

    // Runs action with the mutex held, waiting for it; from inside the handler the calling thread already
    // holds it, so the action runs at once.
    template <typename Action>
    void underLock(Action action)
    {
        if (t_holdsLog) {
            action();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        HoldingLog holding;
        action();
    }

    void writeFileLine(const std::string& line)
    {
        if (file.is_open()) {
            file << line << '\n';
            file.flush();
        }
    }
};

ApiLog::ApiLog() : m_impl(new Impl) {}

ApiLog::~ApiLog()
{
    delete m_impl;
}

ApiLog* ApiLog::instance()
{
    ApiLog* log = g_log.load(std::memory_order_acquire);
    if (log == nullptr) {
        std::lock_guard<std::mutex> lock(logCreationMutex());
        log = g_log.load(std::memory_order_relaxed);
        if (log == nullptr) {
            log = new ApiLog;
            g_log.store(log, std::memory_order_release);
        }
    }
    return log;
}

void ApiLog::destroy()
{
    delete g_log.exchange(nullptr);
}

LogSource* ApiLog::createSource(const std::string& name)
{
    return new LogSource(name, this);
}

LogSource* ApiLog::createSource(const char* name)
{
    return createSource(std::string(name != nullptr ? name : ""));
}

std::string ApiLog::formatBody(int32_t code, const std::string& text, int severity, const char* file,
                               int32_t line)
{
    static const char* const kWords[] = {"Warning: ", "Error: ", "Fatal: "};
    std::string body;
    if (severity == SevMessage) {
        body = "Message: ";
    } else if (severity >= SevWarning && severity <= SevFatal) {
        body = std::string(kWords[severity - 1]) + std::to_string(code) + " ";
    }
    if (file != nullptr) {
        body += "(" + std::string(file) + ":" + std::to_string(line) + ") :";
    } else if (severity != SevMessage) {
        body += ": ";
    }
    return body + text;
}

void ApiLog::deliver(const std::string& line, int severity)
{
    m_impl->writeFileLine(line);
    if (m_impl->handler != nullptr) {
        StringH handle;
        handle.init(line);
        try {
            m_impl->handler->handleErrorInternal(severity, handle);
        } catch (...) {
            // A handler's failure must not unwind through the camera's or grabber's threads.
        }
    }
}

void ApiLog::write(const LogSource& source, int32_t code, const std::string& text, int severity, const char* file,
                   int32_t line)
{
    const std::string entry = timeOfDay() + " <" + source.getName() + "> " + formatBody(code, text, severity, file, line);
    // Never wait: a line that meets the log busy, also from the handler's own thread, is dropped.
    if (t_holdsLog || !m_impl->mutex.try_lock()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_impl->mutex, std::adopt_lock);
    HoldingLog holding;
    deliver(entry, severity);
}

void ApiLog::writeUnsourced(int32_t code, const std::string& text, int severity, const char* file, int32_t line)
{
    if (t_holdsLog) {
        return; // from inside the handler: the line would re-enter the handler
    }
    const std::string body = formatBody(code, text, severity, file, line);
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    HoldingLog holding;
    deliver(body, severity);
}

bool ApiLog::openFile(const char* path)
{
    bool opened = false;
    m_impl->underLock([&] {
        if (m_impl->file.is_open()) {
            m_impl->file.close();
        }
        m_impl->file.clear();
        if (path == nullptr) {
            return;
        }
        m_impl->file.open(path, std::ios::out | std::ios::app);
        if (!m_impl->file.is_open()) {
            m_impl->file.clear();
            return;
        }
        m_impl->file << '\n' << std::flush;
        m_impl->file << "Error log started on " << calendarNow() << '\n' << std::flush;
        m_impl->file << '\n' << std::flush;
        opened = true;
    });
    return opened;
}

void ApiLog::closeFile()
{
    m_impl->underLock([&] {
        if (!m_impl->file.is_open()) {
            return;
        }
        m_impl->file << '\n' << "Error log closed on " << calendarNow() << '\n' << '\n' << std::flush;
        m_impl->file.close();
        m_impl->file.clear();
    });
}

void ApiLog::setErrorHandler(ErrorHandler* handler)
{
    m_impl->underLock([&] { m_impl->handler = handler; });
}

} // namespace opix
