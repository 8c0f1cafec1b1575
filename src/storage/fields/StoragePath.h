// Where the files of a stored measurement lie: every file name a field builds (from a signal's symbol, a
// channel's or a domain's name, all of which may come from a stored header.xml) must name a file directly
// in the measurement's data directory, never a path that leads elsewhere.
#pragma once

#include <string>

namespace StoragePath {

// The data directory joined with the file name. A name that is empty, "." or "..", or holds a path
// separator raises Poco::PathSyntaxException "StoragePath - file name leaves the data directory: %s".
std::string Join(const std::string& dataDir, const std::string& fileName);

}  // namespace StoragePath
