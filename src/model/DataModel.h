// The hub of the measurement core: one instance per process owns the description of the measurement
// (named values, the configuration record), the notification queue for the GUI and, as the core grows,
// devices, signals, segments and the state machine. Every thread, module and GUI connection reaches them
// through its operations.
#pragma once

#include "Configuration.h"
#include "VariableList.h"
#include "ZAVNotification.h"
#include "ZAVNotificationQueue.h"

#include <Poco/AutoPtr.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>

#include <string>

class CDataModel {
public:
    CDataModel();
    virtual ~CDataModel();
    CDataModel(const CDataModel&) = delete;
    CDataModel& operator=(const CDataModel&) = delete;

    // Notifications for the GUI.
    virtual void AddExceptionNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                          const std::string& detail, const Poco::Exception& exception);
    virtual void AddExceptionNotification(const std::string& text, int32_t type, const std::string& detail,
                                          const Poco::Exception& exception);
    virtual void AddNotification(const std::string& text, int32_t type, const Poco::DateTime& time,
                                 const std::string& detail, const std::string& technicalDetail);
    virtual void AddNotification(const std::string& text, int32_t type, const std::string& detail,
                                 const std::string& technicalDetail);
    virtual void PushNotification(CZAVNotification* notification);
    virtual Poco::AutoPtr<CZAVNotification> GetNotification(int index) const;
    virtual int FindLastExceptionNotification() const;
    virtual int GetNotificationCount() const;
    virtual void ClearNotifications();

    // Constants and variables.
    virtual void SetConstant(const std::string& name, double value, const std::string& units, int32_t kind);
    virtual void SetConstant(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    virtual void SetVariable(const std::string& name, double value, const std::string& units, int32_t kind);
    virtual void SetVariable(const std::string& name, const std::string& value, const std::string& units, int32_t kind);
    virtual void SetVariableValue(const std::string& name, double value, const std::string& units);
    virtual void SetVariableValue(const std::string& name, double value);
    virtual void SetVariableValue(const std::string& name, const std::string& value, const std::string& units);
    virtual void SetVariableValue(const std::string& name, const std::string& value);
    virtual std::string GetVariableText(const std::string& name);
    virtual std::string GetVariableText(const std::string& name, const std::string& defaultValue);
    virtual double GetVariableDouble(const std::string& name);
    virtual double GetVariableDouble(const std::string& name, double defaultValue);

    const std::string& GetSystemName() const { return SystemName; }
    const std::string& GetSystemIdentification() const { return SystemIdentification; }

    // The message a notification shows for an exception: the innermost nested message, stopping at the
    // first exception whose code is 1 (its own message is the one meant for the operator).
    static std::string MessageForNotification(const Poco::Exception& exception);

    CVariableList Variables;
    CConfiguration Configuration;
    CZAVNotificationQueue Notifications;

protected:
    std::string SystemName;
    std::string SystemIdentification;
};

// The one data model of the process; set by its constructor.
extern CDataModel* CurrentDataModel;
