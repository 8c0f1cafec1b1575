// The trolley's reader of event XML: turns the first Event element of a document (at any depth; the
// Events/EventList frame is not required) into an event record. It reads a fixed subset of the elements
// that an event writes for itself and leaves the other fields of the record as they were, so the caller
// hands it a record in its reset state. It keeps no state between calls.
#pragma once

#include "model/EventParser.h"

class CTVKEventParserXML : public CEventParserXML {
public:
    ~CTVKEventParserXML() override = default;

    // False for a null event; otherwise the first length characters read as a stored record: only what the
    // reader cannot read at all is refused, so that every record an earlier version stored reads back.
    bool ParseBuffer(CDataEvent* event, const char* bytes, int length) override;
    // Reads an Event element of a stored events.xml, as leniently as ParseBuffer. False, reading nothing, for a
    // null event or element. Any failure while reading comes out as ZavRuntimeException
    // "TVKEventParserXML::ParseEvent - cannot parse Event" with the cause nested.
    bool ParseEvent(CDataEvent* event, const pugi::xml_node& eventNode) override;
    // Reads a text that a GUI sends, which the core is to store. Text that is not well-formed XML raises
    // ZavLoaderException with the reason nested; a document without an Event element, or a null event, gives
    // false and leaves the event untouched. Every text is read whole: all its text and CDATA pieces, blanks
    // kept. Beyond what ParseEvent refuses, a Symbol of blanks alone and an element inside a text are refused
    // (EventRequestRules), in ParseEvent's exception.
    bool Parse(CDataEvent* event, const std::string& text) override;
    // How many Event elements a text holds, at any depth (0 for a text that is not well-formed): the readers take
    // the first alone, and a GUI that sent more is told that the rest were not taken.
    static int CountEventElements(const std::string& text);
    // Every text is worth a try for this parser; the core does not ask.
    virtual bool Accepts(const char* bytes, int length) const;

private:
    // Where a text comes from: a request is held to what a storable event needs; what a measurement stored is
    // read as it always was, so that every folder written before keeps opening.
    enum class Source { Request, Stored };

    bool ParseText(CDataEvent* event, const std::string& text, Source source);
    bool ReadEvent(CDataEvent* event, const pugi::xml_node& eventNode, Source source);
};
