#include "LogFileChannel.h"

#include <Poco/Exception.h>

#include <exception>
#include <iostream>

CLogFileChannel::CLogFileChannel(const std::string& path) : m_path(path), m_file(new Poco::SimpleFileChannel)
{
    m_file->setProperty("path", path);
    m_file->setProperty("flush", "false");
}

void CLogFileChannel::log(const Poco::Message& message)
{
    try {
        m_file->log(message);
    } catch (const Poco::Exception& exception) {
        Drop(exception.displayText());
    } catch (const std::exception& exception) {
        Drop(exception.what());
    }
}

void CLogFileChannel::close()
{
    try {
        m_file->close();
    } catch (const std::exception&) {
        // Closing flushes: what cannot be written is lost either way.
    }
}

void CLogFileChannel::Drop(const std::string& reason)
{
    // A stream that failed stays failed: the next line opens the file afresh.
    close();
    if (m_dropped.fetch_add(1) == 0)
        std::cerr << "Log file '" << m_path << "' - cannot write, lines are dropped: " << reason << std::endl;
}
