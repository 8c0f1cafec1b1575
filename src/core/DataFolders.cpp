#include "DataFolders.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

std::string SubFolder(const std::string& root, const char* name)
{
    Poco::Path path(root);
    path.makeDirectory();
    path.pushDirectory(name);
    return path.toString(Poco::Path::PATH_UNIX);
}

bool IsMeasurementCore(int32_t mode)
{
    return mode == MEAS || mode == CALIB;
}

bool Exists(const std::string& path)
{
    return Poco::File(path).exists();
}

}  // namespace

std::string GetLogDir(const std::string& root) { return SubFolder(root, "log"); }
std::string GetMeasurementDir(const std::string& root) { return SubFolder(root, "measurement"); }
std::string GetPostprocessDir(const std::string& root) { return SubFolder(root, "postprocess"); }
std::string GetDataDir(const std::string& root) { return SubFolder(root, "data"); }
std::string GetLibDir(const std::string& root) { return SubFolder(root, "lib"); }
std::string GetTempDir(const std::string& root) { return SubFolder(root, "temp"); }

std::string GetModeDataDir(const std::string& root, int32_t mode)
{
    return IsMeasurementCore(mode) ? GetMeasurementDir(root) : GetPostprocessDir(root);
}

std::string GetCfgZavPath(const std::string& root, int32_t mode)
{
    Poco::Path path(GetModeDataDir(root, mode));
    path.setFileName("cfg_zav.xml");
    return path.toString(Poco::Path::PATH_UNIX);
}

std::string FindMissingWorkDir(const std::string& root, int32_t mode)
{
    std::vector<std::string> required;
    required.push_back(root);
    try {
        required.push_back(GetLogDir(root));
        required.push_back(GetDataDir(root));
        required.push_back(GetLibDir(root));
        required.push_back(GetTempDir(root));
        if (IsMeasurementCore(mode))
            required.push_back(GetMeasurementDir(root));
        if (mode == EVAL || mode == PROC)
            required.push_back(GetPostprocessDir(root));
    } catch (const Poco::Exception&) {
        // A root that is no valid path: the root itself is what the operator must fix.
        return root;
    }
    for (const std::string& path : required) {
        try {
            if (!Exists(path))
                return path;
        } catch (const Poco::Exception&) {
            return path;
        }
    }
    return "";
}

bool CreateFolderOnce(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw Poco::CreateFileException(path, std::strerror(errno));
}
