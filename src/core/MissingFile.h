// How the core says that a file it must read is not there. A loader's own text for a file it cannot open says "or
// file corrupted" as well, and stays as it is; these words follow it, so that the operator learns that the file
// is missing, and where it was looked for, rather than searching a file for damage.
#pragma once

#include <string>

namespace MissingFile {

// The line said after a loader's text for a file that does not exist at the path.
std::string Said(const std::string& path);
// The same words without the line break before them: "The file is missing: there is no <path>".
std::string Line(const std::string& path);

}  // namespace MissingFile
