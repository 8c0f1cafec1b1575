// Shared pieces of the data-format XML vocabulary.
#include "FormatXml.h"

#include "opix/StringH.h"

#include <QDomText>

#include <cstdio>

namespace opix {

void appendParameter(QDomDocument& document, QDomElement& parent, const char* name, const QString& value)
{
    QDomElement parameter = document.createElement(QStringLiteral("parameter"));
    parameter.setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
    parameter.appendChild(document.createTextNode(value));
    parent.appendChild(parameter);
}

QString unsignedText(uint32_t value)
{
    return QString::number(value);
}

QString floatText(float value)
{
    // The numeric locale stays "C" in this process, so %g writes a decimal point.
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return QString::fromLatin1(text);
}

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

QDomElement freeDocumentElement(const QDomDocument& document)
{
    // A QDom node keeps no reference to its owner document, so a copy owned by the short-lived document that
    // was just built would point at freed memory once that document is gone. The copy is owned by a
    // document of this thread that lives until the thread ends; the copy itself has no parent and is freed
    // with its last handle.
    thread_local QDomDocument owner(QStringLiteral("opix"));
    return owner.importNode(document.documentElement(), true).toElement();
}

void storeDocumentText(const QDomDocument& document, StringH& text)
{
    text.init(document.toString(1).toStdString());
}

std::string simplified(const QString& text)
{
    return text.simplified().toStdString();
}

std::string simplifiedUpper(const QString& text)
{
    return text.simplified().toUpper().toStdString();
}

std::string simplifiedUpper(const char* text)
{
    return simplifiedUpper(QString::fromUtf8(text != nullptr ? text : ""));
}

bool isParameterNamed(const std::string& name, const QDomNode& node)
{
    if (!node.isElement()) {
        return false;
    }
    const QDomElement element = node.toElement();
    if (element.tagName().toUpper() != QLatin1String("PARAMETER") || !element.hasAttribute(QStringLiteral("name"))) {
        return false;
    }
    return element.attribute(QStringLiteral("name")).toUpper() == QString::fromStdString(name).toUpper();
}

std::string parameterText(const QDomNode& node)
{
    return simplified(node.toElement().text());
}

} // namespace opix
