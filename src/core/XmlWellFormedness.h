// Whether a text is an XML document that the core's reader (pugixml) reads as XML means it. pugixml reads
// leniently: it keeps an undefined entity reference (&nbsp;) or a bare '&' as text, cuts a text at a NUL
// character reference, takes the first of two roots or of two attributes of one name, and skips a document
// type declaration without applying its entities or attribute defaults. A conforming parser (expat, through
// Poco's SAX reader) decides what is well-formed, with the text taken as UTF-8 as pugixml takes it; a
// document type declaration is refused, since what it declares would be read otherwise than meant.
#pragma once

#include <string>

namespace XmlWellFormedness {

// Empty when the text is such a document; otherwise why not, with the line and column where it fails. What
// changes nothing a reader takes from the text is no fault: blanks before the document, a byte order mark in its
// prolog (after the declaration, as some writers put one), blanks and NUL bytes after its end.
std::string Fault(const std::string& text);

}  // namespace XmlWellFormedness
