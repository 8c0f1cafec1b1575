#include "DamagedFileCopy.h"

#include "StoragePath.h"

#include "core/FolderEntry.h"
#include "core/PlainFileWrite.h"
#include "core/StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/StreamCopier.h>

namespace DamagedFileCopy {

namespace {

std::string ReadBytes(const std::string& path)
{
    Poco::FileInputStream stream(path, std::ios::in | std::ios::binary);
    std::string bytes;
    Poco::StreamCopier::copyToString(stream, bytes);
    return bytes;
}

std::string CopyName(const std::string& fileName, int variant)
{
    return fileName + ".damaged" + (variant == 1 ? "" : "." + std::to_string(variant));
}

}  // namespace

std::string Keep(const std::string& folder, const std::string& fileName, CStagedFileSet& stagedFiles)
{
    const std::string bytes = ReadBytes(StoragePath::Join(folder, fileName));
    for (int variant = 1;; ++variant) {
        const std::string copyName = CopyName(fileName, variant);
        const std::string copyPath = StoragePath::Join(folder, copyName);
        const FolderEntry::Kind kind = FolderEntry::KindOf(copyPath);
        if (kind == FolderEntry::Kind::Absent) {
            // The staged copy is the run's own new file.
            PlainFileWrite::WriteWhole(stagedFiles.Stage(folder, copyName), bytes);
            return copyName;
        }
        if (kind != FolderEntry::Kind::RegularFile)
            throw Poco::FileAccessDeniedException(Poco::format("%s is %s: the damaged %s is not kept through it",
                                                               copyPath, FolderEntry::Describe(kind), fileName));
        if (ReadBytes(copyPath) == bytes)
            return copyName;
    }
}

}  // namespace DamagedFileCopy
