// The operator's question that waits for its answer. Every GUI connection shows its text and any of them may
// answer it, so it is kept under a lock of its own and handed out once: the connection whose answer takes it
// owns it while it acts on the answer, and every other answer, at the same moment or later, finds none.
#pragma once

#include "UserResponse.h"

#include <memory>
#include <mutex>
#include <string>

class CPendingUserResponse {
public:
    // Keeps the request when no other waits and says so; otherwise the request stays the caller's.
    bool Post(std::unique_ptr<CUserResponse>& request);
    bool IsWaiting() const;
    // The waiting request's name, empty when none waits.
    std::string GetName() const;
    // What the operator is asked: the last question's text, kept while its answer is acted on, so that a
    // status polled in that moment still shows the question the core waits on.
    std::string GetRequestText() const;
    // The waiting request, for the one answer that takes it; null when none waits, and then answeredAlready
    // tells whether the last question was taken by an earlier answer.
    std::unique_ptr<CUserResponse> Take(bool& answeredAlready);
    // Drops a waiting request unanswered and forgets the last question.
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<CUserResponse> m_request;
    std::string m_requestText;
    bool m_answered = false;
};
