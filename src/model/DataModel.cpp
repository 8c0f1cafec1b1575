#include "DataModel.h"

#include <Poco/Timestamp.h>

CDataModel* CurrentDataModel = nullptr;

CDataModel::CDataModel()
{
    CurrentDataModel = this;
}

CDataModel::~CDataModel()
{
    if (CurrentDataModel == this)
        CurrentDataModel = nullptr;
}

std::string CDataModel::MessageForNotification(const Poco::Exception& exception)
{
    const Poco::Exception* shown = &exception;
    while (shown->nested() != nullptr && shown->code() != 1)
        shown = shown->nested();
    return shown->message();
}

void CDataModel::AddExceptionNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                          const std::string& detail, const Poco::Exception& exception)
{
    AddNotification(text, type, time, detail, MessageForNotification(exception));
}

void CDataModel::AddExceptionNotification(const std::string& text, int32_t type, const std::string& detail,
                                          const Poco::Exception& exception)
{
    AddExceptionNotification(text, type, Poco::DateTime(), detail, exception);
}

void CDataModel::AddNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                 const std::string& detail, const std::string& technicalDetail)
{
    PushNotification(new CZAVNotification(text, type, time, detail, technicalDetail));
}

void CDataModel::AddNotification(const std::string& text, int32_t type, const std::string& detail,
                                 const std::string& technicalDetail)
{
    AddNotification(text, type, Poco::DateTime(), detail, technicalDetail);
}

void CDataModel::PushNotification(CZAVNotification* notification)
{
    Notifications.Push(notification);
}

Poco::AutoPtr<CZAVNotification> CDataModel::GetNotification(int index) const
{
    return Notifications.Get(index);
}

int CDataModel::FindLastExceptionNotification() const
{
    return Notifications.FindLastOfType4();
}

int CDataModel::GetNotificationCount() const
{
    return Notifications.Size();
}

void CDataModel::ClearNotifications()
{
    Notifications.ClearAll();
}

void CDataModel::SetConstant(const std::string& name, double value, const std::string& units, int32_t kind)
{
    Variables.SetConstant(name, value, units, kind);
}

void CDataModel::SetConstant(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    Variables.SetConstant(name, value, units, kind);
}

void CDataModel::SetVariable(const std::string& name, double value, const std::string& units, int32_t kind)
{
    Variables.SetVariable(name, value, units, kind);
}

void CDataModel::SetVariable(const std::string& name, const std::string& value, const std::string& units, int32_t kind)
{
    Variables.SetVariable(name, value, units, kind);
}

void CDataModel::SetVariableValue(const std::string& name, double value, const std::string& units)
{
    Variables.SetVariableValue(name, value, units);
}

void CDataModel::SetVariableValue(const std::string& name, double value)
{
    Variables.SetVariableValue(name, value);
}

void CDataModel::SetVariableValue(const std::string& name, const std::string& value, const std::string& units)
{
    Variables.SetVariableValue(name, value, units);
}

void CDataModel::SetVariableValue(const std::string& name, const std::string& value)
{
    Variables.SetVariableValue(name, value);
}

std::string CDataModel::GetVariableText(const std::string& name)
{
    return Variables.GetVariableText(name);
}

std::string CDataModel::GetVariableText(const std::string& name, const std::string& defaultValue)
{
    return Variables.GetVariableText(name, defaultValue);
}

double CDataModel::GetVariableDouble(const std::string& name)
{
    return Variables.GetVariableDouble(name);
}

double CDataModel::GetVariableDouble(const std::string& name, double defaultValue)
{
    return Variables.GetVariableDouble(name, defaultValue);
}
