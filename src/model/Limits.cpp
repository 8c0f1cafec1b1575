/*
 * Owns a list of limit descriptors, finds them by key and writes their text into an event.
 * AddLimit raises the changed flag and Init clears it, so descriptors have to be added after Init
 * for the change to show. The flag is atomic and can be read or set without the list's mutex.
 */
#include "Limits.h"

#include "DataEvent.h"
#include "DataEventParam.h"
#include "LimitDesc.h"

#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

using Guard = std::lock_guard<std::recursive_mutex>;

CLimits::~CLimits()
{
    // In a destructor the virtual call runs this class's Reset, not a subclass's override.
    Reset();
}

void CLimits::Reset()
{
    Guard guard(m_mutex);
    m_dataModel = nullptr;
    m_name.clear();
    for (CLimitDesc* descriptor : m_descriptors)
        delete descriptor;
    m_descriptors.clear();
}

void CLimits::Init(CDataModel* dataModel, const std::string& name)
{
    if (dataModel == nullptr)
        throw ZavLogicException("CLimits::Init - invalid DataModel handler!");
    Guard guard(m_mutex);
    m_dataModel = dataModel;
    m_name = name;
    m_changed.store(false);
}

void CLimits::AddLimit(CLimitDesc* descriptor)
{
    if (descriptor == nullptr)
        throw ZavLogicException("CLimits::AddLimit - invalid limit handler!");
    // GetName can raise, as it does for a signal limit without a signal. Nothing has been added by
    // then, so the descriptor still belongs to the caller.
    const std::string key = descriptor->GetName();
    Guard guard(m_mutex);
    if (FindLimitLocked(key) != nullptr)
        throw ZavLogicException(Poco::format("CLimits::AddLimit - limit '%s' already defined!", key));
    m_descriptors.push_back(descriptor);
    m_changed.store(true);
}

CLimitDesc* CLimits::GetAt(int index) const
{
    Guard guard(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_descriptors.size()))
        return nullptr;
    return m_descriptors[static_cast<size_t>(index)];
}

CLimitDesc* CLimits::FindLimit(const std::string& key) const
{
    Guard guard(m_mutex);
    return FindLimitLocked(key);
}

// The caller must hold the mutex. Keys are built afresh by GetName for each comparison, so the
// search follows a descriptor's present key.
CLimitDesc* CLimits::FindLimitLocked(const std::string& key) const
{
    for (CLimitDesc* descriptor : m_descriptors)
        if (descriptor->GetName() == key)
            return descriptor;
    return nullptr;
}

int CLimits::GetCount() const
{
    Guard guard(m_mutex);
    return static_cast<int>(m_descriptors.size());
}

// Leaves the changed flag alone; clearing it is up to the caller. An empty table still gives an
// event, with an empty text.
bool CLimits::FillEvent(CDataEvent* event)
{
    if (event == nullptr)
        return false;
    auto& content = event->Content();
    content.symbol = "SetLimits";
    content.subType.clear();
    content.origin = 0;
    content.level = 3;
    content.visibility = 1;
    content.usingFlag = 2;
    content.dataVersion = 1;
    event->ClearParams();
    event->SetParamCapacity(1);

    std::string text;
    {
        // Held while the text is built, so that a Reset on another thread cannot delete a
        // descriptor during its ToText.
        Guard guard(m_mutex);
        for (size_t i = 0; i < m_descriptors.size(); ++i) {
            if (i > 0)
                text += "\n";
            text += m_descriptors[i]->ToText();
        }
    }
    event->AddParam(new CDataEventParam("Limits", text, "", "String", "", ""));
    event->ClearResults();
    return true;
}

Poco::Logger& CLimits::GetLogger() const
{
    return Poco::Logger::get("ZavLogger");
}
