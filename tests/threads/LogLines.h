// Collects the lines of one logger while it lives (the connection logs on "ZavLogger").
#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace guitest {

class LogLines : public Poco::Channel {
public:
    explicit LogLines(const std::string& loggerName = "ZavLogger") : m_logger(Poco::Logger::get(loggerName))
    {
        m_previousChannel = m_logger.getChannel();
        m_previousLevel = m_logger.getLevel();
        m_logger.setChannel(this);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
        duplicate();  // the logger holds a reference; the test owns the object
    }
    ~LogLines() override
    {
        m_logger.setChannel(m_previousChannel);
        m_logger.setLevel(m_previousLevel);
    }
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(message.getText());
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // Searched in place: a test whose lines hold megabytes copies none of them.
    int Count(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (const std::string& line : m_lines)
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // Collects only lines of that priority and above.
    void KeepFrom(int priority) { m_logger.setLevel(priority); }

private:
    Poco::Logger& m_logger;
    Poco::Channel* m_previousChannel = nullptr;
    int m_previousLevel = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace guitest
