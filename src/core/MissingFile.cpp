/*
 * Both forms share one sentence; only the leading line break and tab differ.
 */
#include "MissingFile.h"

namespace MissingFile {

std::string Said(const std::string& path)
{
    return "\n\t" + Line(path);
}

std::string Line(const std::string& path)
{
    return "The file is missing: there is no " + path;
}

}  // namespace MissingFile
