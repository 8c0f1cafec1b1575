#include "MissingFile.h"

namespace MissingFile {

std::string Said(const std::string& path)
{
    return "\n\tThe file is missing: there is no " + path;
}

}  // namespace MissingFile
