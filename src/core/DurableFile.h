// Writing a file so that it survives a power cut or a kill at any moment: the bytes go to a file beside the
// target, reach the disk, and only then take the target's name, after which the folder's entry reaches
// the disk too. A reader finds the old file or the new one whole, never a part of one.
#pragma once

#include <string>

namespace DurableFile {

// Writes the bytes into a new file at the path (one that is there is replaced; a symbolic link there is
// refused, never followed) and hands them to the disk. Raises Poco::WriteFileException naming the path
// and the system's reason.
void WriteSynced(const std::string& path, const std::string& bytes);

// Renames the written file over the target and hands the folder's new entry to the disk.
void MoveSyncedOver(const std::string& writtenPath, const std::string& targetPath);

}  // namespace DurableFile
