// What describes a measurement beside its data: the operator's notes, kept in the variable
// MeasurementNotes and in Notes.txt of the measurement folder, and the core's own version record, written
// into the MeasSW or ProcSW item of the configuration and from there into header.xml.

#include "TVKDataModel.h"

#include "model/SWVersion.h"

#include "datafiles/DataFile.h"
#include "datafiles/FileReplacement.h"
#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace {

const char* const kNotesFileName = "Notes.txt";
// Notes are a file of their own measurement folder: a link under the name may lead only there.
const char* const kNotesRootWords = "its measurement folder";
const char* const kCoreName = "TVK-Core";
const char* const kCoreVersion = "1.0.0.959";
const char* const kCoreScmVersion = "e12647715eb7";
const char* const kCoreBuildDate = "2016-05-30T15:16:48";

// The notes, read only from a file whose one name is the one read: a file of several names (a hard link) may
// be any file that could be linked there, the core's configuration with its password among them, and nothing
// tells where its other names lie. Writing needs no such check: a save renames a new file over the name.
std::string ReadSoleNamedFile(const std::string& path)
{
    const CFileDescriptor file = DataFile::OpenToRead(path);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw Poco::ReadFileException(DataFile::CallFailure("stat", path, errno));
    if (info.st_nlink > 1)
        throw Poco::FileAccessDeniedException(
            Poco::format("%s is a hard link, one of %s names of a file whose other names may lie outside %s", path,
                         std::to_string(info.st_nlink), std::string(kNotesRootWords)));
    return DataFile::ReadRest(file, path);
}

}  // namespace

std::string CTVKDataModel::MeasurementNotesPath()
{
    Poco::Path path(GetMeasurementPath(), Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.setFileName(kNotesFileName);
    return path.toString(Poco::Path::PATH_UNIX);
}

bool CTVKDataModel::HasMeasurementFolder()
{
    Poco::Path measurement(GetMeasurementPath(), Poco::Path::PATH_UNIX);
    Poco::Path data(GetDataDir(), Poco::Path::PATH_UNIX);
    return measurement.makeDirectory().toString(Poco::Path::PATH_UNIX) !=
           data.makeDirectory().toString(Poco::Path::PATH_UNIX);
}

bool CTVKDataModel::SaveMeasurementNotes(const std::string& text, std::string* reason)
{
    if (!HasMeasurementFolder()) {
        GetLogger().notice("Cannot save MeasurementNotes - no measurement is open!");
        if (reason != nullptr)
            *reason = "no measurement is open!";
        return false;
    }
    std::string path;
    try {
        path = MeasurementNotesPath();
        // The variable takes the notes first, so the GUI sees them even when the file cannot be written.
        SetVariableValue("MeasurementNotes", text);
        // The notes of the running measurement go into the folder the run made, whatever its path leads to now.
        const std::shared_ptr<const CRunFolder> runFolder = GetRunFolder();
        if (runFolder != nullptr && runFolder->IsAt(GetMeasurementPath())) {
            runFolder->ReplaceWhole(kNotesFileName, text);
            return true;
        }
        // Made new beside Notes.txt and renamed over it: a Notes.txt that is a hard link to a file elsewhere
        // is replaced, not written through; a link leading out of the measurement folder (to the core's
        // configuration, to another measurement), or a FIFO, is refused.
        FileReplacement::S_Options options;
        options.root = GetMeasurementPath();
        options.rootWords = kNotesRootWords;
        FileReplacement::ReplaceWhole(path, text, options);
        return true;
    } catch (const Poco::Exception& e) {
        GetLogger().warning(Poco::format("Cannot save MeasurementNotes '%s'! %s", path, e.displayText()));
        if (reason != nullptr)
            *reason = e.displayText();
        return false;
    }
}

void CTVKDataModel::LoadMeasurementNotes()
{
    std::string path;
    try {
        path = MeasurementNotesPath();
        // One look decides: a look that fails for another reason than absence is told as a read that failed, even
        // where the next look would succeed.
        const FolderEntry::Kind kind = DataFile::SeenKindAt(path);
        // A measurement without notes keeps the notes shown: a missing file changes nothing.
        if (kind == FolderEntry::Kind::Absent) {
            GetLogger().notice(Poco::format("Cannot load MeasurementNotes '%s': there is no such file", path));
            return;
        }
        // Read as it would be written: never through a link that leads out of the measurement folder.
        const bool linked = kind == FolderEntry::Kind::SymbolicLink;
        const std::string file =
            linked ? FileReplacement::ReplacedFile(path, GetMeasurementPath(), kNotesRootWords) : path;
        SetVariableValue("MeasurementNotes", ReadSoleNamedFile(file));
    } catch (const Poco::Exception& e) {
        // A Notes.txt that is no regular file (a FIFO, a directory), or a link elsewhere, is not read: the
        // operator learns why the measurement opens without its notes.
        GetLogger().warning(Poco::format("Cannot load MeasurementNotes '%s': %s", path, e.displayText()));
        AddNotification("The measurement's notes cannot be read.", kNotificationWarning, "", e.displayText());
    }
}

void CTVKDataModel::SetSoftwareVersion(CSWVersion* item)
{
    if (item == nullptr)
        return;
    // A GUI may be copying the versions meanwhile.
    const std::unique_lock<std::mutex> held = Configuration.HoldDescription();
    item->Set(kCoreName, kCoreVersion, kCoreScmVersion, kCoreBuildDate);
}
