/*
 * Passes requests raised by other threads to the polling thread through atomic flags, and sends
 * its reports to a Poco logger. Error and exception texts are framed first and then go through
 * Log. The period timer's clock and mark are not atomic, so SetClock must not run while another
 * thread asks IsPeriodElapsed.
 */
#include "Thread.h"

#include "ErrorBox.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

namespace {
constexpr int kLogPriority = Poco::Message::PRIO_NOTICE;
}

CThread::CThread() : m_clock(&CClock::System()), m_periodMarkMs(m_clock->NowMs()) {}

bool CThread::TakeRequest(std::atomic<bool>& request, const std::atomic<bool>& keep)
{
    if (keep.load())
        return request.load();
    // Reading and clearing in one step keeps a request that is raised at the same moment from
    // being wiped unseen.
    return request.exchange(false);
}

int CThread::GetRequest(int /*timeoutMs*/)
{
    // A start whose keep flag is set is answered on every call, so a pause or stop raised behind
    // it stays unanswered until then.
    if (TakeRequest(m_startRequest, m_keepStart))
        return kStartRequest;
    if (TakeRequest(m_pauseRequest, m_keepPause))
        return kPauseRequest;
    if (TakeRequest(m_stopRequest, m_keepStop))
        return kStopRequest;
    return kNoRequest;
}

Poco::Logger& CThread::GetLogger()
{
    Poco::Logger* logger = m_logger.load();
    // Two threads may both get here; Poco returns the same logger for the same name, so the second
    // store changes nothing.
    if (logger == nullptr) {
        logger = &Poco::Logger::get("ZavLogger");
        m_logger.store(logger);
    }
    return *logger;
}

void CThread::Log(std::string text, int priority)
{
    if (priority < Poco::Message::PRIO_FATAL || priority > Poco::Message::PRIO_TRACE)
        return;
    Poco::Logger& logger = GetLogger();
    logger.log(Poco::Message(logger.name(), text, static_cast<Poco::Message::Priority>(priority)));
}

void CThread::LogException(const std::string& text, const Poco::Exception& exception)
{
    Log(FormatPocoExceptionBox(exception, text), kLogPriority);
}

void CThread::LogException(const std::string& text, const std::string& message)
{
    Log(FormatExceptionBox(text, message), kLogPriority);
}

void CThread::LogError(const std::string& text)
{
    Log(FormatErrorBox(text), kLogPriority);
}

bool CThread::IsPeriodElapsed()
{
    const int64_t nowMs = m_clock->NowMs();
    if (nowMs - m_periodMarkMs <= kPeriodMs)
        return false;
    // The new period counts from now, not from the old mark plus 200: with the mark at 1000 and a
    // call at 1350, the next true comes at 1551 or later.
    m_periodMarkMs = nowMs;
    return true;
}

void CThread::SetClock(CClock& clock)
{
    m_clock = &clock;
    m_periodMarkMs = clock.NowMs();
}
