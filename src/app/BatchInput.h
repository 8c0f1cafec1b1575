// The measurement that /input names for batch processing, in the form the data model takes. /input may be
// a measurement's folder name (a path inside the data folder's data/), a path relative to the data folder
// itself that lies inside its data/ (data/TVK_x), or an absolute path inside data/. The model refuses
// whatever lies outside data/; a folder that does not exist is refused here, naming what was looked for.
#pragma once

#include <string>

namespace BatchInput {

// The measurement's full folder path to hand to the data model: absolute, with "." and ".." folded away and
// no separator at its end, whichever form /input took. rootDir: the data folder; dataDir: its data/ folder.
// A folder that is not there raises Poco::FileNotFoundException with the reason.
std::string Resolve(const std::string& input, const std::string& rootDir, const std::string& dataDir);

// How /input is written, for the reason of a refused one.
extern const char* const kExpectedForms;

}  // namespace BatchInput
