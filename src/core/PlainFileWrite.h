// Writes a small file of a measurement folder whole: the file at the path is created or truncated, and a
// symbolic link in its place is refused (ELOOP), never followed out of the folder.
#pragma once

#include <string>

namespace PlainFileWrite {

// Raises Poco::WriteFileException naming the call, the path and the system's reason. With synced, the bytes
// have reached the disk when it returns.
void WriteWhole(const std::string& path, const std::string& bytes, bool synced = false);

}  // namespace PlainFileWrite
