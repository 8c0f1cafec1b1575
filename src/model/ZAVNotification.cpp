/*
 * Fills the five fields of a notification through Set, which the constructor and Reset share.
 * Reset leaves an empty information message dated 1 January 1970.
 */
#include "ZAVNotification.h"

CZAVNotification::CZAVNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                   const std::string& detail, const std::string& technicalDetail)
{
    // Inside the constructor this runs this class's Set, even if a subclass overrides it.
    Set(text, type, time, detail, technicalDetail);
}

void CZAVNotification::Reset()
{
    Set("", kNotificationInfo, Poco::DateTime(1970, 1, 1), "", "");
}

void CZAVNotification::Set(const std::string& text, int32_t type, const Poco::DateTime& time,
                           const std::string& detail, const std::string& technicalDetail)
{
    m_text = text;
    m_type = type;
    m_time = time;
    m_detail = detail;
    m_technicalDetail = technicalDetail;
}
