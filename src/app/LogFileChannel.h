// The log file of a logger. Every thread logs, also from its error handlers: a write that fails (a full
// disk, a file-size limit) must never throw into the thread that logged. The line is dropped, the file is
// closed so that the next line opens it again once there is room, and the first failure is said once on
// standard error.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/SimpleFileChannel.h>

#include <atomic>
#include <string>

class CLogFileChannel : public Poco::Channel {
public:
    // A file channel on the path that does not flush after each line.
    explicit CLogFileChannel(const std::string& path);

    void log(const Poco::Message& message) override;
    void close() override;

    // Lines dropped since the channel was made.
    long GetDroppedCount() const { return m_dropped.load(); }

private:
    void Drop(const std::string& reason);

    std::string m_path;
    Poco::AutoPtr<Poco::SimpleFileChannel> m_file;
    std::atomic<long> m_dropped{0};
};
