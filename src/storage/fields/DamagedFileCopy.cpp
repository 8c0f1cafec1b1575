#include "DamagedFileCopy.h"

#include "StoragePath.h"

#include "datafiles/DataFile.h"
#include "datafiles/FolderEntry.h"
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
    const std::string bytes = DataFile::ReadWhole(StoragePath::Join(folder, fileName));
    for (int variant = 1;; ++variant) {
        const std::string copyName = CopyName(fileName, variant);
        const std::string copyPath = StoragePath::Join(folder, copyName);
        const FolderEntry::Kind kind = FolderEntry::KindOf(copyPath);
        if (kind == FolderEntry::Kind::Absent) {
            // The staged copy is the run's own new file.
            DataFile::WriteNew(stagedFiles.Stage(folder, copyName), bytes);
            return copyName;
        }
        if (kind != FolderEntry::Kind::RegularFile)
            throw Poco::FileAccessDeniedException(Poco::format("%s is %s: the damaged %s is not kept through it",
                                                               copyPath, FolderEntry::Describe(kind), fileName));
        if (DataFile::ReadWhole(copyPath) == bytes)
            return copyName;
    }
}

}  // namespace DamagedFileCopy
