#include "DamagedFileCopy.h"

#include "StoragePath.h"

#include "datafiles/FolderEntry.h"
#include "datafiles/RunFolder.h"
#include "datafiles/StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace DamagedFileCopy {

namespace {

std::string CopyName(const std::string& fileName, int variant)
{
    return fileName + ".damaged" + (variant == 1 ? "" : "." + std::to_string(variant));
}

}  // namespace

std::string Keep(const std::string& folder, const std::string& fileName, CStagedFileSet& stagedFiles)
{
    const CRunFolder& stored = stagedFiles.FolderAt(folder);
    // A name that leaves the folder is refused before anything is read.
    StoragePath::Join(folder, fileName);
    // Read through the folder too (a link the folder holds under the name followed, as a read by path would),
    // so that the copy holds the bytes of this folder's file, whatever was swapped in for the folder since.
    const std::string bytes = stored.ReadStoredWhole(fileName);
    for (int variant = 1;; ++variant) {
        const std::string copyName = CopyName(fileName, variant);
        const FolderEntry::Look look = stored.LookAt(copyName);
        const FolderEntry::Kind kind = look.kind;
        if (kind == FolderEntry::Kind::Absent) {
            // The staged copy is the run's own new file.
            stagedFiles.WriteNew(copyName, bytes);
            return copyName;
        }
        if (kind != FolderEntry::Kind::RegularFile)
            throw Poco::FileAccessDeniedException(Poco::format("%s is %s: the damaged %s is not kept through it",
                                                               stored.PathOf(copyName), FolderEntry::Describe(look),
                                                               fileName));
        if (stored.ReadWhole(copyName) == bytes)
            return copyName;
    }
}

}  // namespace DamagedFileCopy
