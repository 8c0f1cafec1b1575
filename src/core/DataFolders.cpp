#include "DataFolders.h"

#include "datafiles/DataFile.h"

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

// The first folder of the layout that cannot be used, with the error of the look at it (ENOENT where it is not
// there, or where the root is no valid path); an empty path when every folder is there.
std::string FirstUnusableWorkDir(const std::string& root, int32_t mode, int& error)
{
    std::vector<std::string> required;
    required.push_back(root);
    error = ENOENT;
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
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // A file on the way (ENOTDIR) leaves no folder there either.
            error = errno == ENOTDIR ? ENOENT : errno;
            return path;
        }
    }
    return "";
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
    int error = 0;
    return FirstUnusableWorkDir(root, mode, error);
}

std::string WhyWorkDirsUnusable(const std::string& root, int32_t mode, int* error)
{
    int looked = 0;
    const std::string path = FirstUnusableWorkDir(root, mode, looked);
    if (error != nullptr)
        *error = looked;
    if (path.empty())
        return "";
    if (looked == ENOENT)
        return "Missing folder: " + path;
    return DataFile::CallFailure("stat", path, looked);
}

bool CreateFolderOnce(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw Poco::CreateFileException(path, std::strerror(errno));
}
