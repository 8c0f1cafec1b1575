// Helpers shared by the data-format writers and readers: the parameter element of the library's format
// vocabulary, number texts, white-space simplification and the hand-over of a document's text to a StringH.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <cstdint>
#include <string>

namespace opix {

class StringH;

// <parameter name="...">value</parameter> appended to parent.
void appendParameter(QDomDocument& document, QDomElement& parent, const char* name, const QString& value);
QString unsignedText(uint32_t value);
// printf %g: 6 significant digits, "." as decimal separator, trailing zeros dropped.
QString floatText(float value);
QString qtText(const std::string& text);

// A deep copy of the document element that belongs to no parent; it stays valid after document is gone
// (for as long as the calling thread runs).
QDomElement freeDocumentElement(const QDomDocument& document);
// The document serialised with one blank of indentation per level, as 8-bit (UTF-8) text.
void storeDocumentText(const QDomDocument& document, StringH& text);

// Leading and trailing white space removed, inner runs replaced by one blank.
std::string simplified(const QString& text);
std::string simplifiedUpper(const QString& text);
std::string simplifiedUpper(const char* text);

// True when node is an element tagged "parameter" (any case) whose attribute "name" equals name when both
// are upper-cased; neither side is trimmed.
bool isParameterNamed(const std::string& name, const QDomNode& node);
// The element's whole text, white space simplified.
std::string parameterText(const QDomNode& node);

} // namespace opix
