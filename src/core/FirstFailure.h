// Runs each of a set of calls, also the ones after a call that failed, and raises the first failure once all have
// run. A stop stops everything it owns this way: a part whose stop fails (a saver whose last writes did not reach
// the disk) keeps no other part from closing its files and letting go of the run's folder. Only the first failure
// is raised; each later one goes to the reporter at once, so that none goes unseen (a saver's files cut short after
// a resampler failed to stop before it).
#pragma once

#include <exception>
#include <functional>
#include <utility>

class CFirstFailure {
public:
    // Called with every failure after the first; what it raises itself is dropped, so that the calls go on.
    using Reporter = std::function<void(const std::exception_ptr&)>;

    explicit CFirstFailure(Reporter reportLater) : m_reportLater(std::move(reportLater)) {}

    template <typename Call>
    void Run(Call call)
    {
        try {
            call();
        } catch (...) {
            Keep(std::current_exception());
        }
    }

    // Raises the first failure as it was raised; nothing when every call succeeded.
    void RaiseIfAny() const
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    void Keep(const std::exception_ptr& failure)
    {
        if (!m_first) {
            m_first = failure;
            return;
        }
        if (!m_reportLater)
            return;
        try {
            m_reportLater(failure);
        } catch (...) {
        }
    }

    Reporter m_reportLater;
    std::exception_ptr m_first;
};
