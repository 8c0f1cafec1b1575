// The one rule by which a stored measurement is named, whoever names it (the GUI's open and re-evaluation,
// batch processing's /input): its folder name (a folder in the data folder's data/), a path relative to
// the data folder that lies inside its data/ (data/TVK_x), or an absolute path inside data/. The data model
// refuses whatever lies outside data/; a folder that does not exist is refused here, naming the folders
// that were looked for, and so is a folder that holds no measurement (no header.xml), naming the file.
#pragma once

#include <string>

namespace MeasurementPath {

// The measurement's full folder path to hand to the data model: absolute, with "." and ".." folded away and
// no separator at its end, whichever form the name took. rootDir: the data folder; dataDir: its data/
// folder. A folder that is not there raises Poco::FileNotFoundException naming where it was looked for; a look
// at a place that fails for another reason than absence (EACCES, EIO, ELOOP) raises Poco::ReadFileException
// naming the path and the system's reason.
std::string Resolve(const std::string& name, const std::string& rootDir, const std::string& dataDir);

// Raises Poco::FileNotFoundException naming <folder>/header.xml when the resolved folder holds no
// measurement; name is the name the request gave. Called once the folder is known to lie inside data/, so
// that a folder outside it is refused as such.
void RequireMeasurement(const std::string& folder, const std::string& name);

// How a measurement is named, for the reason of a refused name.
extern const char* const kExpectedForms;

}  // namespace MeasurementPath
