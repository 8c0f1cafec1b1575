/*
 * Folds paths purely as text; the system is asked only for the working directory. Parts does the
 * splitting and folding, PartsBelow compares two of its results, and Absolute joins one back
 * together behind a leading slash.
 */
#include "NormalPath.h"

#include <Poco/Path.h>

#include <algorithm>
#include <cstddef>

namespace NormalPath {

std::vector<std::string> Parts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    const auto take = [&parts](const std::string& name) {
        if (name.empty() || name == ".")
            return;
        // A ".." with no named part before it is kept: "a/../../b" gives "..", "b".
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
    // The last part has no separator after it, so the loop leaves it untaken.
    take(part);
    return parts;
}

std::vector<std::string> PartsBelow(const std::string& path, const std::string& folder)
{
    const auto isAbsolute = [](const std::string& text) {
        return !text.empty() && (text[0] == '/' || text[0] == '\\');
    };
    if (path.empty() || folder.empty() || isAbsolute(path) != isAbsolute(folder))
        return {};
    const std::vector<std::string> inner = Parts(path);
    const std::vector<std::string> outer = Parts(folder);
    // Whole parts are compared, so /data/ab is not below /data/a; the size check also keeps
    // std::equal within inner.
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin()))
        return {};
    const std::vector<std::string> below(inner.begin() + static_cast<std::ptrdiff_t>(outer.size()), inner.end());
    // A kept ".." can still follow the folder's parts: "../../x" against ".." leaves "..", "x",
    // which climbs out and so counts as not below.
    return std::find(below.begin(), below.end(), "..") == below.end() ? below : std::vector<std::string>();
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
