// The data model's table of tolerance limits. The trolley's data model fills it with one descriptor per
// limited signal after every configuration load. The table does not check samples against the limits:
// it records that its limits changed, and the limits module turns each change into a "SetLimits" event
// so that the stored measurement and the GUI receive the limits in force from that record on.
//
// The descriptors can be replaced by a configuration load while the data thread writes an event from
// them, so every operation on the list holds the table's mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CDataEvent;
class CDataModel;
class CLimitDesc;

class CLimits {
public:
    CLimits() = default;
    virtual ~CLimits();
    CLimits(const CLimits&) = delete;
    CLimits& operator=(const CLimits&) = delete;

    // Drops the data model and the name and deletes every descriptor; the changed flag stays.
    virtual void Reset();
    // A null data model raises ZavLogicException "CLimits::Init - invalid DataModel handler!"; else keeps
    // both and clears the changed flag.
    virtual void Init(CDataModel* dataModel, const std::string& name);
    // Takes ownership and marks the limits changed. A descriptor whose key is already listed raises
    // ZavLogicException "CLimits::AddLimit - limit '%s' already defined!" and stays with the caller.
    virtual void AddLimit(CLimitDesc* descriptor);
    // Null outside 0 .. count - 1.
    virtual CLimitDesc* GetAt(int index) const;
    // The first descriptor whose key equals the key exactly, or null.
    virtual CLimitDesc* FindLimit(const std::string& key) const;
    virtual int GetCount() const;
    // The list itself; valid until the next Reset.
    virtual const std::vector<CLimitDesc*>& GetList() const { return m_descriptors; }
    virtual void SetChanged(bool changed) { m_changed.store(changed); }
    virtual bool IsChanged() const { return m_changed.load(); }
    // Makes the event a "SetLimits" event whose parameter "Limits" holds the ToText of every descriptor,
    // one per line; returns true so that the event is committed.
    virtual bool FillEvent(CDataEvent* event);
    virtual Poco::Logger& GetLogger() const;

    CDataModel* GetDataModel() const { return m_dataModel; }
    const std::string& GetName() const { return m_name; }

private:
    CLimitDesc* FindLimitLocked(const std::string& key) const;

    CDataModel* m_dataModel = nullptr;
    std::string m_name;
    std::vector<CLimitDesc*> m_descriptors;
    std::atomic<bool> m_changed{false};
    mutable std::recursive_mutex m_mutex;
};
