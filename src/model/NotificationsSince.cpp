#include "NotificationsSince.h"

#include "DataModel.h"

CNotificationsSince::CNotificationsSince(CDataModel& model) : m_model(model), m_reader(model.OpenNotificationReader())
{
    // A new reader starts at the oldest notification still queued; those were told before the moment.
    m_model.ReadNotifications(m_reader);
}

CNotificationsSince::~CNotificationsSince()
{
    m_model.CloseNotificationReader(m_reader);
}

Poco::AutoPtr<CZAVNotification> CNotificationsSince::NewestError()
{
    for (const Poco::AutoPtr<CZAVNotification>& notification : m_model.ReadNotifications(m_reader)) {
        const int32_t type = notification->GetType();
        if (type == kNotificationError || type == kNotificationFatal)
            m_newestError = notification;
    }
    return m_newestError;
}
