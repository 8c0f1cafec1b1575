// The names of the files that the savers write into a measurement folder, and so the only names whose staged
// "<name>.tmp" a rewrite of the folder makes: header.xml and its first copy header.ori, events.xml and the
// copies of a damaged one ("events.xml.damaged", "events.xml.damaged.<n>"), and the data and text files of
// the signals and channels ("Signal_<symbol>.dat", "Signal_<symbol>.txt", "Channel_<group>_<name>.dat").
// Settling a folder touches no other "*.tmp": a user's own files stay.
#pragma once

#include <string>

namespace StoredFileNames {

bool IsStoredFileName(const std::string& name);

}  // namespace StoredFileNames
