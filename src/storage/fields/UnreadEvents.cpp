/*
 * Collects place and reason pairs for one file and joins them into text, in the order they were
 * added. Start drops the pairs of the previous file.
 */
#include "UnreadEvents.h"

#include "core/ExceptionChain.h"

void CUnreadEvents::Start(const std::string& fileName)
{
    m_fileName = fileName;
    m_events.clear();
}

void CUnreadEvents::Add(const std::string& place, const std::string& reason)
{
    m_events.push_back({place, reason});
}

std::string CUnreadEvents::ReasonOf(const Poco::Exception& error)
{
    // The reader's own words are nested: the outermost message alone says only that the event failed.
    return ExceptionMessageChain(error);
}

// The index is read before Reset and put back after it, so the event keeps its position whatever
// Reset does to that field.
void CUnreadEvents::ResetKeepingIndex(CDataEvent& event)
{
    const int index = event.GetAbsIndex();
    event.Reset();
    event.SetAbsIndex(index);
}

std::string CUnreadEvents::Places() const
{
    std::string places;
    for (const UnreadEvent& event : m_events)
        places += (places.empty() ? "" : ", ") + event.place;
    return places;
}

std::string CUnreadEvents::Describe() const
{
    std::string lines;
    // The separator precedes every entry but the first, so the text has no trailing line break.
    for (const UnreadEvent& event : m_events)
        lines += (lines.empty() ? "" : "\n\t") + event.place + ": " + event.reason;
    return lines;
}
