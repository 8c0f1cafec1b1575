#include "FileReplacement.h"

#include "DataFile.h"
#include "DurableFile.h"
#include "FolderEntry.h"
#include "ReplacementLock.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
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

// A staged name of this writer's own: the process and a number no other replacement of the process takes.
std::string NewStagedPath(const std::string& replacedFile)
{
    static std::atomic<unsigned long> next{0};
    return Poco::format("%s.%s-%s%s", replacedFile, std::to_string(::getpid()), std::to_string(++next),
                        std::string(kStagedSuffix));
}

// A number as NewStagedPath writes it: digits, no leading zero (a process and a count both start at 1).
bool IsWrittenNumber(const std::string& text)
{
    return !text.empty() && text[0] != '0' && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process whose staged name of the file this is; 0 for a name that is none.
pid_t WriterOf(const std::string& entryName, const std::string& fileName)
{
    const std::string prefix = fileName + ".";
    const std::string suffix = kStagedSuffix;
    if (entryName.size() <= prefix.size() + suffix.size() || entryName.compare(0, prefix.size(), prefix) != 0 ||
        entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string writer = entryName.substr(prefix.size(), entryName.size() - prefix.size() - suffix.size());
    const std::string::size_type dash = writer.find('-');
    if (dash == std::string::npos || dash > 9 || !IsWrittenNumber(writer.substr(0, dash)) ||
        !IsWrittenNumber(writer.substr(dash + 1)))
        return 0;
    return static_cast<pid_t>(std::stol(writer.substr(0, dash)));
}

// Removes what writers that no longer run (killed during a save) staged for the file; called with the file's
// lock held, so that no running writer's file is taken. Only regular files under such a name go.
void RemoveStaleStaged(const std::string& replacedFile)
{
    const std::string folder = FolderEntry::FolderOf(replacedFile);
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory)
        return;
    const std::string fileName = FolderEntry::NameOf(replacedFile);
    while (const dirent* entry = ::readdir(directory.get())) {
        const pid_t writer = WriterOf(entry->d_name, fileName);
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const std::string stale = folder + "/" + entry->d_name;
        if (FolderEntry::KindOf(stale) == FolderEntry::Kind::RegularFile)
            ::unlink(stale.c_str());
    }
}

// The mode and owner a replacement gives the new file: the old file's, where there is one.
struct S_Keep {
    bool present = false;
    bool owned = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

S_Keep KeepOf(const std::string& file)
{
    S_Keep keep;
    struct stat info {};
    const int looked = ::lstat(file.c_str(), &info);
    // A file whose look fails may be there with a mode that keeps others out (a cfg_zav.xml holds a password): it
    // is not replaced by one that lets them in.
    if (looked != 0 && errno != ENOENT && errno != ENOTDIR)
        throw Poco::WriteFileException(DataFile::CallFailure("stat", file, errno));
    if (looked == 0 && S_ISREG(info.st_mode)) {
        keep.present = true;
        keep.owned = true;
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
    if (keep.owned && ::fstat(file.Get(), &info) == 0 && (info.st_uid != keep.owner || info.st_gid != keep.group))
        (void)::fchown(file.Get(), keep.owner, keep.group);
}

void WriteStaged(const std::string& staged, const std::string& bytes, const S_Keep& keep, bool durable)
{
    // Nobody reads the staged bytes before they have the mode they are kept with.
    CFileDescriptor file = DataFile::CreateNew(staged, keep.present ? 0600 : 0666);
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

std::string ReplacedFile(const std::string& path, const std::string& root, const std::string& rootWords)
{
    std::string file = path;
    if (DataFile::SeenKindAt(path) == FolderEntry::Kind::SymbolicLink) {
        const std::string target = RealPath(path);
        const std::string realRoot = root.empty() ? std::string() : RealPath(root);
        if (target.empty())
            throw Poco::FileAccessDeniedException(Poco::format("%s is a symbolic link that leads to no file", path));
        if (!IsInside(target, realRoot))
            throw Poco::FileAccessDeniedException(
                Poco::format("%s is a symbolic link to %s, outside %s", path, target, rootWords));
        file = target;
    }
    const FolderEntry::Look look = FolderEntry::LookAt(file);
    if (look.kind != FolderEntry::Kind::Absent && look.kind != FolderEntry::Kind::RegularFile)
        throw Poco::CreateFileException(
            Poco::format("%s is %s, which the core neither writes nor replaces", file, FolderEntry::Describe(look)));
    return file;
}

bool IsStagedPathOf(const std::string& candidate, const std::string& replacedFile)
{
    return FolderEntry::FolderOf(candidate) == FolderEntry::FolderOf(replacedFile) &&
           WriterOf(FolderEntry::NameOf(candidate), FolderEntry::NameOf(replacedFile)) > 0;
}

void ReplaceWhole(const std::string& path, const std::string& bytes, const S_Options& options)
{
    ReplaceComposed(path, [&bytes] { return bytes; }, options);
}

void ReplaceComposed(const std::string& path, const std::function<std::string()>& compose, const S_Options& options)
{
    const std::string file = ReplacedFile(path, options.root, options.rootWords);
    const CReplacementLock one(file);
    const std::string bytes = compose();
    RemoveStaleStaged(file);
    S_Keep keep;
    if (options.mode) {
        keep.present = true;
        keep.mode = *options.mode & 07777;
    } else {
        keep = KeepOf(file);
    }
    const std::string staged = NewStagedPath(file);
    try {
        WriteStaged(staged, bytes, keep, options.durable);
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

void CopyWhole(const std::string& source, const std::string& target, S_Options options)
{
    const CFileDescriptor original = DataFile::OpenToRead(source);
    struct stat info {};
    if (::fstat(original.Get(), &info) != 0)
        throw Poco::ReadFileException(DataFile::CallFailure("stat", source, errno));
    options.mode = info.st_mode & 07777;
    ReplaceWhole(target, DataFile::ReadRest(original, source), options);
}

}  // namespace FileReplacement
