// Runs each of a set of calls, also the ones after a call that failed, and raises the first failure once all have
// run. A stop stops everything it owns this way: a part whose stop fails (a saver whose last writes did not reach
// the disk) keeps no other part from closing its files and letting go of the run's folder.
#pragma once

#include <exception>

class CFirstFailure {
public:
    template <typename Call>
    void Run(Call call)
    {
        try {
            call();
        } catch (...) {
            if (!m_first)
                m_first = std::current_exception();
        }
    }

    // Raises the first failure as it was raised; nothing when every call succeeded.
    void RaiseIfAny() const
    {
        if (m_first)
            std::rethrow_exception(m_first);
    }

private:
    std::exception_ptr m_first;
};
