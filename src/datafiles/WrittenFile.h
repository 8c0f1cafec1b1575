// A file that a run wrote beside a stored one, to be renamed into its place later: the descriptor it was written
// through, held open until then. Whatever lies under the file's name by then is taken for it only when it is
// that very file (the same device and inode, which cannot pass to another file while the descriptor holds it)
// and a regular file with no other name: another process may have swapped the name for a symbolic link, for a
// hard link to a file outside the folder, or for a file of its own.
#pragma once

#include "FileDescriptor.h"
#include "SetFileIdentity.h"

#include <string>
#include <utility>

class CRunFolder;

class CWrittenFile {
public:
    // The file written through the descriptor, which stays the caller's: held through a descriptor of its own.
    // path names it in a failure (Poco::CreateFileException).
    static CWrittenFile Of(const CFileDescriptor& file, const std::string& path);

    // Why the entry under the name in the folder is not this file alone; empty when it is. The entry is taken
    // as it is (a link is not followed). When it is, identity (if given) receives what a commit mark records of
    // it, from the same look.
    std::string WhyNotUnder(const CRunFolder& folder, const std::string& name,
                            S_SetFileIdentity* identity = nullptr) const;
    // Hands the file to the disk; raises Poco::WriteFileException naming the path.
    void Sync(const std::string& path) const;

private:
    explicit CWrittenFile(CFileDescriptor file) : m_file(std::move(file)) {}

    CFileDescriptor m_file;
};
