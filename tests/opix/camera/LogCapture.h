// Collects the library log's lines through the user's error handler for the duration of a test.
#pragma once

#include <opix/ApiLog.h>
#include <opix/ErrorHandler.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

class LogCapture : public opix::ErrorHandler {
public:
    LogCapture() { opix::ApiLog::instance()->setErrorHandler(this); }
    ~LogCapture() override { opix::ApiLog::instance()->setErrorHandler(nullptr); }

    void handleError(int severity, const std::string& line) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back({severity, line});
    }

    // True when a line contains the text (and has the severity, when one is given).
    bool contains(const std::string& text, int severity = -1) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const Line& line) {
            return line.text.find(text) != std::string::npos && (severity < 0 || line.severity == severity);
        });
    }

    size_t count(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& line) {
            return line.text.find(text) != std::string::npos;
        }));
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    struct Line {
        int severity;
        std::string text;
    };
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};
