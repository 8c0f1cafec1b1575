// Parameter paths: chains of elements written like XML start tags without end tags, each with at most a
// name attribute (the PC element followed by a PARAMETER element named "port", say).
#pragma once

#include <string>

namespace prmutils {

// Reads the first element of path: true with its tag, its name (empty without one) and the untrimmed rest;
// false with empty tag and name and the whole path as rest.
bool parsePathElement(const std::string& path, std::string& tag, std::string& name, std::string& rest);
// Position of the first "<" + tag outside quoted parts of the path, or -1. The tag is matched as a prefix.
int findElementInPath(const std::string& tag, const std::string& path);
// False when the text holds a blank, tab, line feed, carriage return, colon, ampersand, "<", ">" or a quote.
bool isValidXmlName(const std::string& name);

} // namespace prmutils
