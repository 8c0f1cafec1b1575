#include "ZAVNotificationQueue.h"

namespace {
const size_t kReservedNotifications = 100;
}

CZAVNotificationQueue::CZAVNotificationQueue()
{
    m_items.reserve(kReservedNotifications);
}

CZAVNotificationQueue::~CZAVNotificationQueue()
{
    Clear();
}

void CZAVNotificationQueue::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

void CZAVNotificationQueue::ClearAll()
{
    Clear();
}

void CZAVNotificationQueue::Push(CZAVNotification* notification)
{
    Poco::AutoPtr<CZAVNotification> owned(notification);  // takes the caller's reference
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(owned);
}

Poco::AutoPtr<CZAVNotification> CZAVNotificationQueue::Get(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CZAVNotificationQueue::FindLastOfType4() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = m_items.size(); i > 0; --i)
        if (m_items[i - 1]->GetType() == kNotificationFatal)
            return static_cast<int>(i - 1);
    return -1;
}

int CZAVNotificationQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_items.size());
}
