// Every notification since the last clear, oldest first. Threads add to it while GUI connections read it
// from their own cursor on, so indexes stay valid until the next clear and the queue never drops single
// entries. Readers get shared references: a clear by the data thread never pulls a notification from
// under a connection that is still sending it.
#pragma once

#include "ZAVNotification.h"

#include <Poco/AutoPtr.h>

#include <mutex>
#include <vector>

class CZAVNotificationQueue {
public:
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

private:
    mutable std::mutex m_mutex;
    std::vector<Poco::AutoPtr<CZAVNotification>> m_items;
};
