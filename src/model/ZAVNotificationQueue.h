// Every notification since the last clear, oldest first. Threads add to it while GUI connections read it
// from their own cursor on, so indexes stay valid until the next clear and the queue never drops single
// entries. Readers get shared references: a clear by the data thread never pulls a notification from
// under a connection that is still sending it.
//
// A connected GUI reads through a reader of its own, whose cursor counts every notification ever queued,
// so each connected GUI receives every notification of a run exactly once, whenever it asks. The queue is
// cleared when the next run starts: a clear moves every reader past the cleared entries, so no GUI receives
// a notification from before the last clear.
#pragma once

#include "ZAVNotification.h"

#include <Poco/AutoPtr.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class CZAVNotificationQueue {
public:
    using Notifications = std::vector<Poco::AutoPtr<CZAVNotification>>;

    CZAVNotificationQueue();
    virtual ~CZAVNotificationQueue();

    virtual void Clear();
    // Takes over the caller's reference.
    virtual void Push(CZAVNotification* notification);
    // The notification at index 0 .. Size()-1; null outside.
    virtual Poco::AutoPtr<CZAVNotification> Get(int index) const;
    // The index of the newest fatal notification (type 4), or -1.
    virtual int FindLastOfType4() const;
    virtual int Size() const;
    virtual void ClearAll();

    // A new reader starts at the oldest notification since the last clear: the queue is cleared when a run
    // begins, so a GUI that connects after a run ended still learns why it ended.
    int OpenReader();
    // The entries the reader has not received yet, oldest first; the reader's cursor moves past them.
    Notifications ReadNew(int reader);
    void CloseReader(int reader);

private:
    int FindLastOfType4Locked() const;
    // Drops the entries before the last clear that no open reader still has to receive.
    void DropDeliveredLocked();

    mutable std::mutex m_mutex;
    std::deque<Poco::AutoPtr<CZAVNotification>> m_items;
    uint64_t m_firstSequence = 0;    // the sequence number of m_items.front()
    uint64_t m_clearedSequence = 0;  // entries before this one were cleared
    std::map<int, uint64_t> m_readerCursors;
    int m_nextReader = 0;
};
