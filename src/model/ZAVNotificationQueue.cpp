/*
 * Gives each notification a running number: item i of m_items has number m_firstSequence + i.
 * Reader cursors and the clear mark are such numbers, so they stay right when items leave the
 * front. Get, Size and FindLastOfType4 count from the clear mark, and ReadNew from the reader's
 * cursor.
 */
#include "ZAVNotificationQueue.h"

#include <algorithm>

CZAVNotificationQueue::CZAVNotificationQueue() = default;

CZAVNotificationQueue::~CZAVNotificationQueue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

void CZAVNotificationQueue::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With m_firstSequence 10 and three items the mark becomes 13; a cursor at 11 moves to 13, and
    // the three items are then dropped.
    m_clearedSequence = m_firstSequence + m_items.size();
    // A clear starts a new run: a GUI that did not ask during the last one must not receive its notifications,
    // with their old times, as news of the new run.
    for (auto& entry : m_readerCursors)
        entry.second = std::max(entry.second, m_clearedSequence);
    DropDeliveredLocked();
}

void CZAVNotificationQueue::ClearAll()
{
    Clear();
}

void CZAVNotificationQueue::Push(CZAVNotification* notification)
{
    // The deque gets a reference of its own, and this one is released on return. The pointer must
    // not be null, since FindLastOfType4 dereferences every item.
    Poco::AutoPtr<CZAVNotification> owned(notification);  // takes the caller's reference
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(owned);
}

Poco::AutoPtr<CZAVNotification> CZAVNotificationQueue::Get(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t hidden = m_clearedSequence - m_firstSequence;
    if (index < 0 || hidden + static_cast<uint64_t>(index) >= m_items.size())
        return nullptr;
    return m_items[hidden + static_cast<size_t>(index)];
}

int CZAVNotificationQueue::FindLastOfType4() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLastOfType4Locked();
}

int CZAVNotificationQueue::FindLastOfType4Locked() const
{
    const size_t hidden = static_cast<size_t>(m_clearedSequence - m_firstSequence);
    // i stays one above the item examined, because an unsigned index could not step below zero to
    // end the loop.
    for (size_t i = m_items.size(); i > hidden; --i)
        if (m_items[i - 1]->GetType() == kNotificationFatal)
            return static_cast<int>(i - 1 - hidden);
    return -1;
}

int CZAVNotificationQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_firstSequence + m_items.size() - m_clearedSequence);
}

int CZAVNotificationQueue::OpenReader()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int reader = m_nextReader++;
    m_readerCursors[reader] = m_clearedSequence;
    return reader;
}

CZAVNotificationQueue::Notifications CZAVNotificationQueue::ReadNew(int reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Notifications fresh;
    auto cursor = m_readerCursors.find(reader);
    // An unknown or closed reader gets an empty list.
    if (cursor == m_readerCursors.end())
        return fresh;
    const uint64_t end = m_firstSequence + m_items.size();
    for (uint64_t sequence = std::max(cursor->second, m_firstSequence); sequence < end; ++sequence)
        fresh.push_back(m_items[static_cast<size_t>(sequence - m_firstSequence)]);
    cursor->second = end;
    DropDeliveredLocked();
    return fresh;
}

void CZAVNotificationQueue::CloseReader(int reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readerCursors.erase(reader);
    DropDeliveredLocked();
}

// Needs m_mutex held; it is not recursive, so locking here would deadlock.
void CZAVNotificationQueue::DropDeliveredLocked()
{
    // Starting from the clear mark means items queued since the last clear stay, even when every
    // reader has them.
    uint64_t keepFrom = m_clearedSequence;
    for (const auto& entry : m_readerCursors)
        keepFrom = std::min(keepFrom, entry.second);
    while (m_firstSequence < keepFrom && !m_items.empty()) {
        m_items.pop_front();
        ++m_firstSequence;
    }
}
