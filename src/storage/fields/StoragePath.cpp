/*
 * Checks the bare name before any path is built from it.
 */
#include "StoragePath.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

namespace StoragePath {

std::string Join(const std::string& dataDir, const std::string& fileName)
{
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\\') != std::string::npos)
        throw Poco::PathSyntaxException("StoragePath - file name leaves the data directory: " + fileName);
    Poco::Path path(dataDir);
    // Without this, a dataDir lacking its trailing slash, such as /data/m1, would count m1 as the
    // file name, which setFileName would replace.
    path.makeDirectory();
    path.setFileName(fileName);
    return path.toString();
}

}  // namespace StoragePath
