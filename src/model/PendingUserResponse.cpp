/*
 * One mutex guards the request, its text and the answered flag, so each method sees the three in
 * step. Post fills the slot, Take empties it and marks it answered, and Clear forgets both.
 */
#include "PendingUserResponse.h"

bool CPendingUserResponse::Post(std::unique_ptr<CUserResponse>& request)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_request != nullptr || request == nullptr)
        return false;
    // The text is copied before the move, which leaves the caller's pointer null.
    m_requestText = request->GetRequestText();
    m_request = std::move(request);
    m_answered = false;
    return true;
}

bool CPendingUserResponse::IsWaiting() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_request != nullptr;
}

std::string CPendingUserResponse::GetName() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_request != nullptr ? m_request->GetName() : "";
}

std::string CPendingUserResponse::GetRequestText() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestText;
}

std::unique_ptr<CUserResponse> CPendingUserResponse::Take(bool& answeredAlready)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Read before the flag is set below: the first Take gives false, a second one null and true.
    answeredAlready = m_request == nullptr && m_answered;
    if (m_request != nullptr)
        m_answered = true;
    return std::move(m_request);
}

void CPendingUserResponse::Clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_request.reset();
    m_requestText.clear();
    m_answered = false;
}
