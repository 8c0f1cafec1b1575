#include "XmlWellFormedness.h"

#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLReader.h>

namespace XmlWellFormedness {

namespace {

// Notes a document type declaration; the parse goes on to its end, so that a fault after it is still found
// (expat limits what entity expansion may cost).
class DocumentTypeSeen : public Poco::XML::LexicalHandler {
public:
    bool seen = false;

    void startDTD(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override
    {
        seen = true;
    }
    void endDTD() override {}
    void startEntity(const Poco::XML::XMLString&) override {}
    void endEntity(const Poco::XML::XMLString&) override {}
    void startCDATA() override {}
    void endCDATA() override {}
    void comment(const Poco::XML::XMLChar[], int, int) override {}
};

}  // namespace

std::string Fault(const std::string& text)
{
    Poco::XML::SAXParser parser;
    // The declared encoding is not followed, as the core's reader does not follow it either.
    parser.setEncoding("UTF-8");
    // Prefixes are names like any other to the core's reader: an unbound one is no reason to refuse.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
    DocumentTypeSeen documentType;
    parser.setProperty(Poco::XML::XMLReader::PROPERTY_LEXICAL_HANDLER,
                       static_cast<Poco::XML::LexicalHandler*>(&documentType));
    try {
        parser.parseMemoryNP(text.data(), text.size());
    } catch (const Poco::XML::SAXParseException& e) {
        return e.message();
    }
    if (documentType.seen)
        return "the text holds a document type declaration, whose entities and defaults the core's reader does not apply";
    return "";
}

}  // namespace XmlWellFormedness
