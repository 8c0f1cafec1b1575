// What describes a measurement beside its data: the operator's notes, kept in the variable
// MeasurementNotes and in Notes.txt of the measurement folder, and the core's own version record, written
// into the MeasSW or ProcSW item of the configuration and from there into header.xml.

#include "TVKDataModel.h"

#include "model/SWVersion.h"

#include "core/PlainFileWrite.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

namespace {

const char* const kNotesFileName = "Notes.txt";
const char* const kCoreName = "TVK-Core";
const char* const kCoreVersion = "1.0.0.959";
const char* const kCoreScmVersion = "e12647715eb7";
const char* const kCoreBuildDate = "2016-05-30T15:16:48";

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

bool CTVKDataModel::SaveMeasurementNotes(const std::string& text)
{
    if (!HasMeasurementFolder()) {
        GetLogger().notice("Cannot save MeasurementNotes - no measurement is open!");
        return false;
    }
    std::string path;
    try {
        path = MeasurementNotesPath();
        // The variable takes the notes first, so the GUI sees them even when the file cannot be written.
        SetVariableValue("MeasurementNotes", text);
        // A Notes.txt that is a link is refused, never written through out of the measurement folder.
        PlainFileWrite::WriteWhole(path, text);
        return true;
    } catch (const Poco::Exception& e) {
        GetLogger().notice(Poco::format("Cannot save MeasurementNotes '%s'! %s", path, e.message()));
        return false;
    }
}

void CTVKDataModel::LoadMeasurementNotes()
{
    std::string path;
    try {
        path = MeasurementNotesPath();
        // The model's file reader answers a missing file with an empty text; a measurement without notes
        // must keep the notes shown, so a missing file counts as a failed read.
        if (!Poco::File(path).exists())
            throw Poco::FileNotFoundException(path);
        SetVariableValue("MeasurementNotes", LoadFile(path));
    } catch (const Poco::Exception&) {
        GetLogger().notice(Poco::format("Cannot load MeasurementNotes '%s'", path));
    }
}

void CTVKDataModel::SetSoftwareVersion(CSWVersion* item)
{
    if (item != nullptr)
        item->Set(kCoreName, kCoreVersion, kCoreScmVersion, kCoreBuildDate);
}
