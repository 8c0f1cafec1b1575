// Cuts the first element with a given tag out of an XML text, rewriting the document into that element and
// everything else (attribute values in single quotes, character data trimmed and escaped again).
#pragma once

#include <string>

class QXmlStreamReader;

namespace prmutils {

class XmlGetEltParser {
public:
    explicit XmlGetEltParser(const std::string& tag);

    // The reader's verdict: false for text that is not well-formed XML or a searched element left open.
    bool parse(const std::string& xml);
    const std::string& elementText() const { return m_elementText; }
    const std::string& remainingText() const { return m_remainingText; }

private:
    void startElement(const QXmlStreamReader& reader);
    void characters(const QXmlStreamReader& reader);
    void endElement(const QXmlStreamReader& reader);
    std::string& output() { return m_toElement ? m_elementText : m_remainingText; }

    std::string m_tag;
    std::string m_elementText;
    std::string m_remainingText;
    bool m_toElement;
    int m_depth;
};

// The first element with that tag and the rest of the text; the result is the reader's verdict.
bool getElement(const std::string& tag, const std::string& xml, std::string& element, std::string& remaining);

} // namespace prmutils
