#include "BatchInput.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

namespace BatchInput {

const char* const kExpectedForms =
    "/input takes a measurement name (a folder in the data folder's data/), a path relative to the data folder "
    "inside its data/ (data/<name>), or an absolute path inside data/";

namespace {

bool IsFolder(const std::string& path)
{
    try {
        const Poco::File file(path);
        return file.exists() && file.isDirectory();
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::string Under(const std::string& base, const std::string& relative)
{
    Poco::Path path(base, Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.resolve(Poco::Path(relative, Poco::Path::PATH_UNIX));
    return path.toString(Poco::Path::PATH_UNIX);
}

}  // namespace

std::string Resolve(const std::string& input, const std::string& rootDir, const std::string& dataDir)
{
    if (!input.empty() && input[0] == '/') {
        if (IsFolder(input))
            return input;
    } else {
        // A measurement's name first: data/ may hold a measurement folder whatever it is called.
        if (IsFolder(Under(dataDir, input)))
            return input;
        const std::string fromRoot = Under(rootDir, input);
        if (IsFolder(fromRoot))
            return fromRoot;
    }
    throw Poco::FileNotFoundException(Poco::format("no measurement folder '%s' in %s", input, dataDir));
}

}  // namespace BatchInput
