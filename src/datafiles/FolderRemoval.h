// Removing a whole folder of the data folder (the folder of a failed start, a measurement archived and
// deleted): every entry is removed as the entry it is. A symbolic link inside goes as a link, never followed,
// so nothing outside the folder is touched, whatever was put into it.
#pragma once

#include <string>

namespace FolderRemoval {

// Removes the folder and everything in it; raises Poco::FileException naming the entry that could not go.
// A symbolic link in the folder's own place is refused.
void RemoveWhole(const std::string& folder);

}  // namespace FolderRemoval
