#include "BatchInput.h"

#include "core/NormalPath.h"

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
    // The data model names the measurement after the last part of a folder path of more than one level, so
    // the folder is handed over whole: absolute, folded and without a separator at its end.
    if (!input.empty() && input[0] == '/') {
        if (IsFolder(input))
            return NormalPath::Absolute(input);
    } else {
        // A measurement's name first: data/ may hold a measurement folder whatever it is called.
        for (const std::string& base : {dataDir, rootDir}) {
            const std::string candidate = Under(base, input);
            if (IsFolder(candidate))
                return NormalPath::Absolute(candidate);
        }
    }
    throw Poco::FileNotFoundException(Poco::format("no measurement folder '%s' in %s", input, dataDir));
}

}  // namespace BatchInput
