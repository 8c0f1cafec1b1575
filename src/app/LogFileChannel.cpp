#include "LogFileChannel.h"

#include "core/ErrorBox.h"
#include "datafiles/DataFile.h"

#include <Poco/Exception.h>
#include <Poco/Message.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <pthread.h>

CLogFileChannel::CLogFileChannel(const std::string& path) : m_path(path)
{
    // The flusher takes no signal: a stop signal is meant for the thread that waits for it, and a thread
    // that did not block it would end the process on it. Blocked while it is created, it starts blocked.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    m_flusher = std::thread([this] { FlushPeriodically(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CLogFileChannel::~CLogFileChannel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_flusher.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteGathered();
    CloseFile();
}

void CLogFileChannel::log(const Poco::Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gathered += message.getText();
    m_gathered += '\n';
    ++m_gatheredLines;
    if (IsUrgent(message) || m_gathered.size() >= kGatheredLimitBytes)
        WriteGathered();
}

bool CLogFileChannel::IsUrgent(const Poco::Message& message)
{
    return message.getPriority() <= Poco::Message::PRIO_WARNING || IsErrorBox(message.getText());
}

void CLogFileChannel::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteGathered();
    CloseFile();
}

void CLogFileChannel::FlushPeriodically()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kFlushPeriodMs));
        WriteGathered();
    }
}

void CLogFileChannel::WriteGathered()
{
    if (m_gathered.empty())
        return;
    try {
        // The log folder is the data folder's: its file is added to only where it is the core's own.
        if (!m_file.IsOpen())
            m_file = DataFile::OpenToAppend(m_path);
        DataFile::WriteAll(m_file, m_gathered.data(), m_gathered.size(), m_path);
    } catch (const Poco::Exception& e) {
        Drop(e.displayText());
        return;
    }
    m_gathered.clear();
    m_gatheredLines = 0;
}

void CLogFileChannel::CloseFile()
{
    m_file.Close();
}

void CLogFileChannel::Drop(const std::string& reason)
{
    // A file that failed may take lines again later (room made on the disk): the next write opens it afresh.
    CloseFile();
    const long lines = m_gatheredLines;
    m_gathered.clear();
    m_gatheredLines = 0;
    if (m_dropped.fetch_add(lines) == 0)
        std::cerr << "Log file '" << m_path << "' - cannot write, lines are dropped: " << reason << std::endl;
}
