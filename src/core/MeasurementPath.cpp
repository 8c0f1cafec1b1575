#include "MeasurementPath.h"

#include "NormalPath.h"

#include "datafiles/DataFile.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace MeasurementPath {

const char* const kExpectedForms =
    "a measurement name (a folder in the data folder's data/), a path relative to the data folder inside its "
    "data/ (data/<name>), or an absolute path inside data/";

namespace {

// Whether a folder is at the path (a link to one followed). Nothing there is no folder; a look that fails for
// another reason (EACCES, EIO, ELOOP) says nothing of what is there, and is raised as a read that failed, naming
// the path and the system's reason: a measurement that may be there is never told as one that is not.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throw Poco::ReadFileException(DataFile::CallFailure("stat", path, errno));
}

std::string Under(const std::string& base, const std::string& relative)
{
    Poco::Path path(base, Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.resolve(Poco::Path(relative, Poco::Path::PATH_UNIX));
    return path.toString(Poco::Path::PATH_UNIX);
}

}  // namespace

std::string Resolve(const std::string& name, const std::string& rootDir, const std::string& dataDir)
{
    // The data model names the measurement after the last part of a folder path of more than one level, so
    // the folder is handed over whole: absolute, folded and without a separator at its end.
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        // A measurement's name first: data/ may hold a measurement folder whatever it is called.
        for (const std::string& base : {dataDir, rootDir})
            candidates.push_back(Under(base, name));
    }
    for (const std::string& candidate : candidates)
        if (IsFolder(candidate))
            return NormalPath::Absolute(candidate);
    std::string lookedFor;
    for (const std::string& candidate : candidates)
        lookedFor += (lookedFor.empty() ? "" : " and ") + NormalPath::Absolute(candidate);
    throw Poco::FileNotFoundException(
        Poco::format("no measurement folder '%s' in %s: looked for %s", name, dataDir, lookedFor));
}

// A folder holds a measurement when it holds its header (or the mark of a replacement of its files that an
// open completes first): a request names what is missing before it changes anything. A look that fails for another
// reason than absence is told, naming the entry and the system's reason, even where a later look would succeed:
// what the header is, or whether it is there, is not known.
void RequireMeasurement(const std::string& folder, const std::string& name)
{
    const std::string header = folder + "/header.xml";
    const std::string commitMark = folder + "/" + CStagedFileSet::kCommitMarkName;
    if (DataFile::SeenKindAt(header) == FolderEntry::Kind::Absent &&
        DataFile::SeenKindAt(commitMark) == FolderEntry::Kind::Absent)
        throw Poco::FileNotFoundException(
            Poco::format("Cannot open file cfg_zav.xml: %s holds no measurement: there is no %s", name, header));
}

}  // namespace MeasurementPath
