// The base of the event parsers, which turn event text or an Event element into a CDataEvent, and the
// conversion of an event's binary code bytes to and from hexadecimal text.
#pragma once

#include <pugixml.hpp>

#include <string>

class CDataEvent;

class CEventParser {
public:
    virtual ~CEventParser() = default;

    // A real parser overrides these; the base refuses with "CEventParser - Not implemented".
    virtual bool ParseBuffer(CDataEvent* event, const char* bytes, int length);
    virtual bool ParseEvent(CDataEvent* event, const pugi::xml_node& eventNode);
    virtual bool Parse(CDataEvent* event, const std::string& text);

    // Two upper-case hexadecimal digits per byte.
    virtual std::string CodeToHex(const unsigned char* bytes, int length) const;
    // size holds the buffer's capacity on entry and the number of bytes written on success; false for a
    // text that is no hexadecimal.
    virtual bool HexToCode(const std::string& text, char* buffer, int& size) const;
};

// The middle class of the XML parsers.
class CEventParserXML : public CEventParser {
};
