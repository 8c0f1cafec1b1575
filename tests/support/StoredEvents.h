// The events of a measurement as a plain XML reader gets them from its events.xml (or from an event text served or
// stored elsewhere in the same form): what identifies an event, its place and the value text of each Result.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

namespace realcore {

// One stored or served event.
struct ReadEvent {
    std::string symbol;
    std::string description;
    std::string distance;
    std::string sampleIndex;
    int results = 0;
    // The value text of each Result by its Signal.
    std::map<std::string, std::string> resultOf;
};

// A plain XML reader keeps every character of a text, a text of blanks alone too.
inline constexpr unsigned int kEventReadOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The event of an Event element.
inline ReadEvent ReadStoredEvent(const pugi::xml_node& event)
{
    ReadEvent read;
    read.symbol = event.child_value("Symbol");
    read.description = event.child_value("Description");
    read.distance = event.child_value("Distance");
    read.sampleIndex = event.child_value("SampleIndex");
    for (pugi::xml_node result = event.child("Data").child("Result"); result; result = result.next_sibling("Result")) {
        ++read.results;
        read.resultOf[result.attribute("Signal").value()] = result.child_value();
    }
    return read;
}

// The events of a measurement's events.xml, in their stored order.
inline std::vector<ReadEvent> StoredEvents(const std::string& measurement)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file((measurement + "/events.xml").c_str(), kEventReadOptions)) << measurement;
    std::vector<ReadEvent> events;
    for (pugi::xml_node event : document.child("Events").child("EventList").children("Event"))
        events.push_back(ReadStoredEvent(event));
    return events;
}

// The events of that symbol, in their order.
inline std::vector<ReadEvent> Having(const std::vector<ReadEvent>& events, const std::string& symbol)
{
    std::vector<ReadEvent> having;
    for (const ReadEvent& event : events)
        if (event.symbol == symbol)
            having.push_back(event);
    return having;
}

}  // namespace realcore
