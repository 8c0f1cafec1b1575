// Doubles of the data thread's tests: a data model that counts the life-cycle calls the data thread makes
// (and can be told to fail one of them), and a log channel that keeps the lines a logger writes.
#pragma once

#include "ChainFixture.h"

#include "support/ManualClock.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace chaintest {

// Keeps every line written through it.
class CaptureChannel : public Poco::Channel {
public:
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
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A logger of its own name writing every priority into a capture channel.
inline Poco::Logger& CapturingLogger(const std::string& name, Poco::AutoPtr<CaptureChannel>& channel)
{
    channel = new CaptureChannel();
    Poco::Logger& logger = Poco::Logger::get(name);
    logger.setChannel(channel);
    logger.setLevel(Poco::Message::PRIO_TRACE);
    return logger;
}

// A data model whose life-cycle operations count their calls; a failure set for an operation is raised
// by its next call. Process runs the real segments (and so the domains) unless the test replaces it.
class CountingModel : public ChainModel {
public:
    using ChainModel::ChainModel;

    std::atomic<int> setIdleCalls{0}, startCalls{0}, stopCalls{0}, pauseCalls{0}, resumeCalls{0},
        rewriteCalls{0}, openCalls{0}, closeCalls{0}, reProcessCalls{0}, processCalls{0};
    // Raised (and cleared) by the next call of the operation.
    std::function<void()> failSetIdle, failStart, failStop, failPause;
    // Replaces the processing step when set.
    std::function<bool()> processStep;

    void SetIdle() override { Count(setIdleCalls, failSetIdle); }
    void Start() override
    {
        Count(startCalls, failStart);
        // The segments start; the distance keeper of a real measurement is not the thread's business.
        for (int i = 0; i < Segments.count; ++i)
            Segments.items[i]->Start();
    }
    void Stop() override
    {
        Count(stopCalls, failStop);
        // The segments stop; archives of a test measurement are not the thread's business.
        for (int i = 0; i < Segments.count; ++i)
            Segments.items[i]->Stop();
    }
    void Pause() override
    {
        Count(pauseCalls, failPause);
        CDataModel::Pause();
    }
    void Resume() override
    {
        ++resumeCalls;
        CDataModel::Resume();
    }
    void Rewrite() override { ++rewriteCalls; }
    void Open() override { ++openCalls; }
    void Close() override { ++closeCalls; }
    void ReProcessData() override { ++reProcessCalls; }
    bool Process() override
    {
        ++processCalls;
        return processStep ? processStep() : CDataModel::Process();
    }

private:
    static void Count(std::atomic<int>& calls, std::function<void()>& failure)
    {
        ++calls;
        if (failure) {
            auto raise = std::move(failure);
            failure = nullptr;
            raise();
        }
    }
};

}  // namespace chaintest
