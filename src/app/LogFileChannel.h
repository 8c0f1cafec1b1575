// The log file of a logger. The lines that explain a failure must survive the process that wrote them (a
// core killed or ended by a fault): every warning, error and fatal line, and every error box (logged at
// notice priority, core/ErrorBox.h), reaches the file before its log call returns, and the other lines,
// gathered in memory so that a talkative run costs few writes, reach it within a second (a flusher thread
// writes them out at least that often, and a large gathering at once).
//
// Every thread logs, also from its error handlers: a write that fails (a full disk, a file-size limit) must
// never throw into the thread that logged. The gathered lines are dropped, the file is closed so that the
// next write opens it again once there is room, and the first failure is said once on standard error.
#pragma once

#include "datafiles/FileDescriptor.h"

#include <Poco/Channel.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

class CLogFileChannel : public Poco::Channel {
public:
    // Lines below warning wait at most this long in memory.
    static constexpr int kFlushPeriodMs = 500;
    // Gathered lines are written at once when they reach this size.
    static constexpr std::size_t kGatheredLimitBytes = 64 * 1024;

    // A channel that appends to the file at the path, creating it when missing.
    explicit CLogFileChannel(const std::string& path);
    ~CLogFileChannel() override;
    CLogFileChannel(const CLogFileChannel&) = delete;
    CLogFileChannel& operator=(const CLogFileChannel&) = delete;

    void log(const Poco::Message& message) override;
    // Writes the gathered lines and closes the file; a later line opens it again.
    void close() override;

    // Lines dropped since the channel was made.
    long GetDroppedCount() const { return m_dropped.load(); }

private:
    // The lines that explain a failure: written out before their log call returns.
    static bool IsUrgent(const Poco::Message& message);
    void FlushPeriodically();
    // The callers hold m_mutex.
    void WriteGathered();
    void CloseFile();
    void Drop(const std::string& reason);

    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_gathered;
    long m_gatheredLines = 0;
    CFileDescriptor m_file;
    bool m_stopping = false;
    std::atomic<long> m_dropped{0};
    // Started last, once everything it uses is in place.
    std::thread m_flusher;
};
