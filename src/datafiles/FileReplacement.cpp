#include "FileReplacement.h"

#include "DataFile.h"
#include "DurableFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplacement {

namespace {

const char* const kStagedSuffix = ".part";

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool IsInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// One lock per replaced file, held for a whole replacement.
std::mutex& LockOf(const std::string& replacedFile)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard<std::mutex> registry(registryMutex);
    std::unique_ptr<std::mutex>& lock = locks[replacedFile];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

// The mode and owner a replacement gives the new file: the old file's, where there is one.
struct S_Keep {
    bool present = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

S_Keep KeepOf(const std::string& file)
{
    S_Keep keep;
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        keep.present = true;
        keep.mode = info.st_mode & 07777;
        keep.owner = info.st_uid;
        keep.group = info.st_gid;
    }
    return keep;
}

void GiveKept(const CFileDescriptor& file, const S_Keep& keep, const std::string& path)
{
    if (!keep.present)
        return;
    if (::fchmod(file.Get(), keep.mode) != 0)
        throw Poco::WriteFileException(DataFile::CallFailure("chmod", path, errno));
    // Only a privileged process may give a file away; others keep the file as theirs.
    struct stat info {};
    if (::fstat(file.Get(), &info) == 0 && (info.st_uid != keep.owner || info.st_gid != keep.group))
        (void)::fchown(file.Get(), keep.owner, keep.group);
}

void WriteStaged(const std::string& staged, const std::string& bytes, const S_Keep& keep, bool durable)
{
    CFileDescriptor file = DataFile::CreateNew(staged);
    GiveKept(file, keep, staged);
    DataFile::WriteAndClose(file, bytes, durable, staged);
}

void PutInPlace(const std::string& staged, const std::string& file, bool durable)
{
    if (durable)
        DurableFile::MoveSyncedOver(staged, file);
    else
        DataFile::RenameOver(staged, file);
}

}  // namespace

std::string ReplacedFile(const std::string& path, const std::string& root)
{
    std::string file = path;
    if (FolderEntry::KindOf(path) == FolderEntry::Kind::SymbolicLink) {
        const std::string target = RealPath(path);
        const std::string realRoot = root.empty() ? std::string() : RealPath(root);
        if (target.empty())
            throw Poco::FileAccessDeniedException(Poco::format("%s is a symbolic link that leads to no file", path));
        if (!IsInside(target, realRoot))
            throw Poco::FileAccessDeniedException(
                Poco::format("%s is a symbolic link to %s, outside the data folder", path, target));
        file = target;
    }
    const FolderEntry::Kind kind = FolderEntry::KindOf(file);
    if (kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::RegularFile)
        throw Poco::CreateFileException(
            Poco::format("%s is %s, which the core neither writes nor replaces", file, FolderEntry::Describe(kind)));
    return file;
}

std::string StagedPathOf(const std::string& replacedFile)
{
    return replacedFile + kStagedSuffix;
}

void ReplaceWhole(const std::string& path, const std::string& bytes, const S_Options& options)
{
    const std::string file = ReplacedFile(path, options.root);
    const std::lock_guard<std::mutex> one(LockOf(file));
    const std::string staged = StagedPathOf(file);
    try {
        WriteStaged(staged, bytes, KeepOf(file), options.durable);
        if (options.checkStaged)
            options.checkStaged(staged);
        PutInPlace(staged, file, options.durable);
    } catch (...) {
        // Whatever stopped it, the staged file goes; a name the core did not make stays (the create refused it).
        if (FolderEntry::KindOf(staged) == FolderEntry::Kind::RegularFile)
            ::unlink(staged.c_str());
        throw;
    }
}

}  // namespace FileReplacement
