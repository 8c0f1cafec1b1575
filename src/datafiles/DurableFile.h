// Replacing a file so that it survives a power cut or a kill at any moment: the bytes go to a new file beside
// the target and reach the disk (DataFile::WriteNew, synced), and only then take the target's name, after which
// the folder's entry reaches the disk too. A reader finds the old file or the new one whole, never a part of one.
#pragma once

#include <string>

namespace DurableFile {

// Renames the written file over the target and hands the folder's new entry to the disk. Raises
// Poco::WriteFileException naming the call, the path and the system's reason.
void MoveSyncedOver(const std::string& writtenPath, const std::string& targetPath);

}  // namespace DurableFile
