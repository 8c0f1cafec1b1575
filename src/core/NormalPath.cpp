#include "NormalPath.h"

#include <Poco/Path.h>

namespace NormalPath {

std::vector<std::string> Parts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    const auto take = [&parts](const std::string& name) {
        if (name.empty() || name == ".")
            return;
        if (name == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else
            parts.push_back(name);
    };
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            take(part);
            part.clear();
        } else {
            part += c;
        }
    }
    take(part);
    return parts;
}

std::string Absolute(const std::string& path)
{
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    std::string text;
    for (const std::string& part : Parts(absolute ? path : Poco::Path::current() + "/" + path)) {
        // Above the root there is nothing to climb to.
        if (part != "..")
            text += "/" + part;
    }
    return text.empty() ? "/" : text;
}

}  // namespace NormalPath
