// The stored events of one file that could not be read, each named by its place in the file with the reason.
// A measurement opens and replays without them: one event that cannot be read costs neither the other events
// nor the measurement's signals. The loader names each in the log and tells the operator once per file.
#pragma once

#include "model/DataEvent.h"

#include <Poco/Exception.h>

#include <string>
#include <vector>

class CUnreadEvents {
public:
    // Starts the list of a file anew: its name as the operator knows it.
    void Start(const std::string& fileName);

    // Reads one stored event into the event through read(event), which answers whether it took an event from
    // what it was given. The event is reset first: a ring's record holds an older event, of which the reader
    // would keep whatever it does not write, and so would a record that failed halfway. False, the place and
    // the reason kept, when read raises or takes no event. place() names the event's place in the file; it is
    // called only then, so that the events read well cost no text.
    template <typename Place, typename Read>
    bool TryRead(CDataEvent& event, Place place, Read read)
    {
        ResetKeepingIndex(event);
        try {
            if (read(event))
                return true;
            Add(place(), "it holds no Event element");
        } catch (const Poco::Exception& e) {
            Add(place(), ReasonOf(e));
        }
        return false;
    }

    // Keeps an event left out before any reader took it: one its file's reader could not take apart.
    void Add(const std::string& place, const std::string& reason);

    const std::string& GetFileName() const { return m_fileName; }
    bool IsEmpty() const { return m_events.empty(); }
    int GetCount() const { return static_cast<int>(m_events.size()); }
    // The places, joined by ", ": "record 2 at byte 16384, record 5 at byte 40960".
    std::string Places() const;
    // One line per event: "<place>: <reason>".
    std::string Describe() const;

private:
    struct UnreadEvent {
        std::string place;
        std::string reason;
    };

    static std::string ReasonOf(const Poco::Exception& error);
    static void ResetKeepingIndex(CDataEvent& event);

    std::string m_fileName;
    std::vector<UnreadEvent> m_events;
};
