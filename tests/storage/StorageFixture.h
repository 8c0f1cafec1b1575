// Helpers of the storage tests: a data model whose measurement lies in a data folder of its own, a log
// channel that keeps the lines of the loggers under test, and small file helpers.
#pragma once

#include "processing/ChainFixture.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/FileStream.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace storagetest {

// A model whose measurement path is the given folder (by default <data>/<name>/, created).
class MeasurementModel : public chaintest::ChainModel {
public:
    MeasurementModel(const std::string& root, const std::string& name) : ChainModel(root)
    {
        m_path = GetDataDir() + name + "/";
        m_name = name;
        Poco::File(m_path).createDirectories();
    }
    std::string GetMeasurementPath() override { return m_path; }
    std::string GetMeasurementName() override { return m_name; }
    void SetMeasurementPath(const std::string& path) { m_path = path; }

private:
    std::string m_path;
    std::string m_name;
};

// Keeps the text of every message logged to it.
class LineCapture : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        lines.push_back(message.getText());
    }
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

// Routes a logger into a capture for the lifetime of the object.
class CapturedLogger {
public:
    explicit CapturedLogger(const std::string& name) : m_logger(Poco::Logger::get(name)), capture(new LineCapture)
    {
        m_oldChannel = m_logger.getChannel();
        m_oldLevel = m_logger.getLevel();
        m_logger.setChannel(capture);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~CapturedLogger()
    {
        m_logger.setChannel(m_oldChannel);
        m_logger.setLevel(m_oldLevel);
    }
    const std::vector<std::string>& Lines() const { return capture->lines; }

private:
    Poco::Logger& m_logger;
    Poco::Channel::Ptr m_oldChannel;
    int m_oldLevel;

public:
    Poco::AutoPtr<LineCapture> capture;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace storagetest
