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

const char* const kByteOrderMark = "\xEF\xBB\xBF";
const std::string kBlanks = " \t\r\n";

// Where the document's root element starts: past the declaration, processing instructions and comments of the
// prolog; npos when there is none (the parse then says what is wrong).
std::size_t RootStart(const std::string& text)
{
    std::size_t at = text.find('<');
    while (at != std::string::npos && at + 1 < text.size()) {
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", at + 4);
            at = end == std::string::npos ? end : text.find('<', end + 3);
        } else if (text[at + 1] == '?') {
            const std::size_t end = text.find("?>", at + 2);
            at = end == std::string::npos ? end : text.find('<', end + 2);
        } else {
            return at;
        }
    }
    return std::string::npos;
}

// The text as the reader takes the document from it: without byte order marks in its prolog, blanks before it
// and blanks and NULs after it.
std::string DocumentPart(const std::string& text)
{
    std::string part = text;
    for (std::size_t mark = part.find(kByteOrderMark); mark != std::string::npos && mark < RootStart(part);
         mark = part.find(kByteOrderMark))
        part.erase(mark, 3);
    const std::size_t begin = part.find_first_not_of(kBlanks);
    if (begin == std::string::npos)
        return "";
    const std::size_t end = part.find_last_not_of(kBlanks + std::string(1, '\0'));
    return part.substr(begin, end + 1 - begin);
}

}  // namespace

std::string Fault(const std::string& whole)
{
    const std::string text = DocumentPart(whole);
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
