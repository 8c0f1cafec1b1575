// Catches what a Poco logger writes, so tests can compare the exact log lines of the code under test.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

class CCapturingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(message.getText());
        m_priorities.push_back(message.getPriority());
    }

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    std::vector<int> Priorities() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_priorities;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_priorities.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<int> m_priorities;
};

// A logger of its own name, at trace level, writing into a fresh capturing channel.
class CLogCapture {
public:
    explicit CLogCapture(const std::string& loggerName)
        : m_channel(new CCapturingChannel), m_logger(Poco::Logger::get(loggerName))
    {
        m_logger.setChannel(m_channel);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }

    ~CLogCapture() { m_logger.setChannel(nullptr); }

    Poco::Logger* Logger() { return &m_logger; }
    std::vector<std::string> Lines() const { return m_channel->Lines(); }
    std::vector<int> Priorities() const { return m_channel->Priorities(); }
    void Clear() { m_channel->Clear(); }

private:
    Poco::AutoPtr<CCapturingChannel> m_channel;
    Poco::Logger& m_logger;
};
