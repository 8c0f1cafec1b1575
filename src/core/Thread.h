// The base of every long-running thread of the core (the data thread, the device threads, the main
// thread): a Poco Runnable that carries the owner's start, pause and stop requests, the thread's index as
// an observer of the system state, a lazily fetched logger with framed error reports, and a 200 ms period
// timer. The loop itself (run) belongs to the subclass.
//
// The owner raises requests from its own thread while the thread reads them, so the flags are atomics;
// a request may still be seen one loop later.
#pragma once

#include "Clock.h"

#include <Poco/Runnable.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Poco {
class Exception;
class Logger;
}  // namespace Poco

class CThread : public Poco::Runnable {
public:
    // The answers of GetRequest.
    static constexpr int kNoRequest = -1;
    static constexpr int kStartRequest = 0;
    static constexpr int kPauseRequest = 1;
    static constexpr int kStopRequest = 2;

    static constexpr int64_t kPeriodMs = 200;

    CThread();
    ~CThread() override = default;

    // The thread body; empty in the base.
    void run() override {}

    virtual void SetOwner(void* owner) { m_owner.store(owner); }
    virtual void* GetOwner() const { return m_owner.load(); }
    virtual void SetLogger(Poco::Logger* logger) { m_logger.store(logger); }
    // Answers one request per call: start before pause before stop, -1 when none is raised. A request is
    // cleared by reading it unless its keep flag is set. The time-out is not used.
    virtual int GetRequest(int timeoutMs);
    // Logs the text at a Poco priority from 1 (fatal) to 8 (trace); any other priority logs nothing.
    virtual void Log(std::string text, int priority);
    virtual void LogException(const std::string& text, const Poco::Exception& exception);
    virtual void LogException(const std::string& text, const std::string& message);
    virtual void LogError(const std::string& text);
    // True, and a new period begins, once more than 200 ms have passed since the last period began.
    virtual bool IsPeriodElapsed();

    // The logger given by SetLogger, else "ZavLogger".
    Poco::Logger& GetLogger();

    void RequestStart() { m_startRequest.store(true); }
    void RequestPause() { m_pauseRequest.store(true); }
    void RequestStop() { m_stopRequest.store(true); }
    void SetKeepStart(bool keep) { m_keepStart.store(keep); }
    void SetKeepPause(bool keep) { m_keepPause.store(keep); }
    void SetKeepStop(bool keep) { m_keepStop.store(keep); }
    bool IsStopRequested() const { return m_stopRequest.load(); }

    int GetObserverIndex() const { return m_observerIndex.load(); }
    void SetObserverIndex(int index) { m_observerIndex.store(index); }

    // The clock of the period timer (the system clock unless a test hands another); a new period begins.
    void SetClock(CClock& clock);

private:
    static bool TakeRequest(std::atomic<bool>& request, const std::atomic<bool>& keep);

    std::atomic<bool> m_startRequest{false};
    std::atomic<bool> m_pauseRequest{false};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_keepStart{false};
    std::atomic<bool> m_keepPause{false};
    std::atomic<bool> m_keepStop{false};
    std::atomic<void*> m_owner{nullptr};
    std::atomic<Poco::Logger*> m_logger{nullptr};
    std::atomic<int> m_observerIndex{-1};
    CClock* m_clock;
    int64_t m_periodMarkMs;
};
