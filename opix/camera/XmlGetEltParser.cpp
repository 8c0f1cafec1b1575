#include "XmlGetEltParser.h"

#include "XmlEscape.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QtDebug>

namespace prmutils {

namespace {
std::string toBytes(const QStringRef& text) { return text.toString().toUtf8().toStdString(); }
} // namespace

XmlGetEltParser::XmlGetEltParser(const std::string& tag) : m_tag(tag), m_toElement(false), m_depth(0) {}

void XmlGetEltParser::startElement(const QXmlStreamReader& reader)
{
    const std::string name = toBytes(reader.qualifiedName());
    if (name == m_tag) {
        m_depth += 1;
        if (m_depth == 1 && m_elementText.empty())
            m_toElement = true;
        if (m_depth > 1)
            qDebug("Non valid Xml - Illegal nesting. Elt: %s", name.c_str());
    }
    std::string& out = output();
    out += "<" + name;
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        out += " " + toBytes(attribute.name()) + "='" + escapeXml(toBytes(attribute.value())) + "'";
    out += ">";
}

void XmlGetEltParser::characters(const QXmlStreamReader& reader)
{
    output() += escapeXml(reader.text().toString().trimmed().toUtf8().toStdString());
}

void XmlGetEltParser::endElement(const QXmlStreamReader& reader)
{
    const std::string name = toBytes(reader.qualifiedName());
    output() += "</" + name + ">";
    if (name == m_tag) {
        m_depth -= 1;
        if (m_depth == 0)
            m_toElement = false;
    }
}

bool XmlGetEltParser::parse(const std::string& xml)
{
    QXmlStreamReader reader(QByteArray(xml.data(), static_cast<int>(xml.size())));
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader);
            break;
        case QXmlStreamReader::Characters:
            characters(reader);
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader);
            break;
        default:
            break;
        }
    }
    return !reader.hasError() && m_depth == 0;
}

bool getElement(const std::string& tag, const std::string& xml, std::string& element, std::string& remaining)
{
    XmlGetEltParser parser(tag);
    bool verdict = parser.parse(xml);
    element = parser.elementText();
    remaining = parser.remainingText();
    return verdict;
}

} // namespace prmutils
