// A message to the user: an error of a thread, a warning of the configuration, information about the run.
#pragma once

#include <Poco/DateTime.h>
#include <Poco/Notification.h>

#include <cstdint>
#include <string>

enum NotificationType : int32_t {
    kNotificationInfo = 0,
    kNotificationWarning = 1,
    kNotificationError = 2,
    kNotificationTransient = 3,
    kNotificationFatal = 4,  // the run cannot go on
};

class CZAVNotification : public Poco::Notification {
public:
    CZAVNotification(const std::string& text, int32_t type, const Poco::DateTime& time, const std::string& detail,
                     const std::string& technicalDetail);

    virtual void Reset();
    virtual void Set(const std::string& text, int32_t type, const Poco::DateTime& time, const std::string& detail,
                     const std::string& technicalDetail);

    const std::string& GetText() const { return m_text; }
    int32_t GetType() const { return m_type; }
    const Poco::DateTime& GetTime() const { return m_time; }
    const std::string& GetDetail() const { return m_detail; }
    const std::string& GetTechnicalDetail() const { return m_technicalDetail; }

protected:
    ~CZAVNotification() override = default;  // reference-counted: released, never deleted directly

private:
    std::string m_text;
    int32_t m_type = kNotificationInfo;
    Poco::DateTime m_time;
    std::string m_detail;
    std::string m_technicalDetail;
};
