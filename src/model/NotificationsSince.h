// The notifications queued from a moment on: what the core told the operator while one request was carried
// out, so that the answer to the request can say why it failed (a GUI's open of a measurement that cannot
// be loaded). It reads through a reader of its own, so every GUI connection still receives each
// notification once.
#pragma once

#include "ZAVNotification.h"

#include <Poco/AutoPtr.h>

class CDataModel;

class CNotificationsSince {
public:
    // The moment is now: what is queued already does not count.
    explicit CNotificationsSince(CDataModel& model);
    ~CNotificationsSince();
    CNotificationsSince(const CNotificationsSince&) = delete;
    CNotificationsSince& operator=(const CNotificationsSince&) = delete;

    // The newest error or fatal error queued since the moment; null when there is none.
    Poco::AutoPtr<CZAVNotification> NewestError();

private:
    CDataModel& m_model;
    int m_reader;
    Poco::AutoPtr<CZAVNotification> m_newestError;
};
