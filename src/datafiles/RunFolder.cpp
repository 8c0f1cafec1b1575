/*
 * Keeps one folder open as a descriptor and does all file work of a run relative to it, so that a
 * path is used only for messages and for the comparison of spellings in IsAt. A folder comes in
 * either newly made (Make, which goes on to the opening constructor) or already reached, and both
 * ways record its identity and that of its data folder once, at construction. The methods after
 * that are const and hand the descriptor, a name and PathOf(name) to DataFile or FolderEntry, or
 * call the system directly where the caller needs the errno. ReplaceWhole builds on WriteNew, and
 * WriteNew on CreateNew.
 */
#include "RunFolder.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "FreshFolder.h"
#include "ReachedFolder.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With these flags a link or a non-folder under the name fails to open with ELOOP or ENOTDIR, the
// two errors that the opening constructor tells apart from the rest.
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK;
// "." of an open folder is that folder itself, whatever its name leads to meanwhile.
const char* const kItself = ".";

// A staged name of this process's own beside the file: "<name>.<process>-<n>.part".
std::string StagedName(const std::string& name)
{
    // Atomic, so that two threads replacing the same file stage under different names: in process
    // 42 the first two for "x" are "x.42-1.part" and "x.42-2.part".
    static std::atomic<unsigned long> next{0};
    return Poco::format("%s.%s-%s.part", name, std::to_string(::getpid()), std::to_string(++next));
}

// The open folder opened once more through itself; raises Poco::FileException naming the path.
CFileDescriptor OpenItself(const CFileDescriptor& folder, const std::string& path)
{
    // Opening "." gives an open file description of its own, which a dup would not: a flock taken
    // on it is separate from one on the descriptor passed in.
    CFileDescriptor again(DataFile::OpenAtRetrying(folder.Get(), kItself, kFolderFlags));
    if (!again.IsOpen())
        throw Poco::FileException(DataFile::CallFailure("open", path, errno));
    return again;
}

}  // namespace

std::shared_ptr<const CRunFolder> CRunFolder::Make(const CFileDescriptor& dataFolder, const std::string& name,
                                                   const std::string& path)
{
    // Must be read before mkdirat: a moment read afterwards could be later than the making of the
    // folder, which would then look older than it is.
    const struct timespec beforeMaking = FreshFolder::MomentBeforeMaking();
    if (::mkdirat(dataFolder.Get(), name.c_str(), 0777) != 0) {
        // Any entry under the name gives EEXIST, a file or a dangling link too; null tells the
        // caller that the name is taken, not that making failed.
        if (errno == EEXIST)
            return nullptr;
        throw Poco::CreateFileException(DataFile::CallFailure("mkdir", path, errno));
    }
    // The constructor opens by name, and another folder may have taken that name since mkdirat;
    // the check that follows is made on the descriptor now held.
    auto made = std::make_shared<const CRunFolder>(dataFolder, name, path);
    FreshFolder::RequireMadeSince(made->Folder(), path, beforeMaking);
    return made;
}

CRunFolder::CRunFolder(const CFileDescriptor& dataFolder, const std::string& name, const std::string& path)
    : m_folder(DataFile::OpenAtRetrying(dataFolder.Get(), name, kFolderFlags)), m_path(path)
{
    if (!m_folder.IsOpen()) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw Poco::FileException(Poco::format("%s is %s in a folder's place", path,
                                                   FolderEntry::Describe(FolderEntry::LookIn(dataFolder.Get(), name))));
        throw Poco::FileException(DataFile::CallFailure("open", path, errno));
    }
    m_identity = FolderIdentity::Of(m_folder, m_path);
    m_dataFolderIdentity = FolderIdentity::Of(dataFolder, FolderEntry::FolderOf(m_path));
}

CRunFolder::CRunFolder(const CReachedFolder& reached, const std::string& path,
                       const S_FolderIdentity& dataFolderIdentity)
    : m_path(FolderEntry::WithoutTrailingSeparator(path)),
      m_identity(reached.Identity()),
      m_dataFolderIdentity(dataFolderIdentity)
{
    // Opened here and not in the initializer list: m_folder is declared before m_path, so m_path
    // would not be constructed yet when OpenItself needs it.
    m_folder = OpenItself(reached.Folder(), m_path);
}

// Compares text only and looks at nothing on disk: "data/m1/" matches "data/m1", but "./data/m1"
// does not.
bool CRunFolder::IsAt(const std::string& path) const
{
    return FolderEntry::WithoutTrailingSeparator(m_path) == FolderEntry::WithoutTrailingSeparator(path);
}

std::string CRunFolder::PathOf(const std::string& name) const
{
    return m_path + "/" + name;
}

CFileDescriptor CRunFolder::CreateNew(const std::string& name, mode_t mode) const
{
    return DataFile::CreateNewIn(m_folder, name, PathOf(name), mode);
}

void CRunFolder::WriteNew(const std::string& name, const std::string& bytes, bool synced) const
{
    CFileDescriptor file = CreateNew(name);
    DataFile::WriteAndClose(file, bytes, synced, PathOf(name));
}

CFileDescriptor CRunFolder::OpenOwnToChange(const std::string& name, int extraFlags) const
{
    return DataFile::OpenOwnToChangeIn(m_folder, name, PathOf(name), extraFlags);
}

std::string CRunFolder::ReadWhole(const std::string& name) const
{
    return DataFile::ReadRest(DataFile::OpenToReadIn(m_folder, name, PathOf(name)), PathOf(name));
}

CFileDescriptor CRunFolder::OpenStoredToRead(const std::string& name) const
{
    return DataFile::OpenStoredToReadIn(m_folder, name, PathOf(name));
}

std::string CRunFolder::ReadStoredWhole(const std::string& name) const
{
    return DataFile::ReadRest(OpenStoredToRead(name), PathOf(name));
}

bool CRunFolder::IsFree(const std::string& name) const
{
    return DataFile::SeenKind(LookAt(name), PathOf(name)) == FolderEntry::Kind::Absent;
}

// A look that fails comes back as a kind here, where IsFree raises it.
FolderEntry::Kind CRunFolder::KindOf(const std::string& name) const
{
    return LookAt(name).kind;
}

FolderEntry::Look CRunFolder::LookAt(const std::string& name) const
{
    return FolderEntry::LookIn(m_folder.Get(), name);
}

bool CRunFolder::StatusOf(const std::string& name, struct stat& status) const
{
    return ::fstatat(m_folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CRunFolder::HoldsLoneRegularFile(const std::string& name) const
{
    struct stat status {};
    // A file with a second hard link has a link count of 2 and gives false, since it can be
    // changed through its other name.
    if (StatusOf(name, status))
        return S_ISREG(status.st_mode) && status.st_nlink == 1;
    if (errno != ENOENT && errno != ENOTDIR)
        DataFile::RaiseLookFailure(PathOf(name), errno);
    return false;
}

// The link count is not judged here; entry is filled whenever the stat succeeds, so that a caller
// such as S_SetFileIdentity::WhyNotUnder can check st_nlink and the times from the same look.
std::string CRunFolder::WhyNoRegularFile(const std::string& name, struct stat& entry) const
{
    if (!StatusOf(name, entry)) {
        if (errno == ENOENT)
            return "nothing is under its name";
        return DataFile::CallFailure("stat", PathOf(name), errno);
    }
    const FolderEntry::Kind kind = FolderEntry::KindOfMode(entry.st_mode);
    if (kind != FolderEntry::Kind::RegularFile)
        return "it is " + FolderEntry::Describe(kind);
    return "";
}

void CRunFolder::ReplaceWhole(const std::string& name, const std::string& bytes) const
{
    const std::string staged = StagedName(name);
    try {
        WriteNew(staged, bytes);
        DataFile::RenameOverIn(m_folder, staged, name, PathOf(name));
    } catch (...) {
        // Reached when the writing or the renaming fails; the file under the final name is not
        // touched by this cleanup, and the rethrow passes on the first failure.
        DataFile::RemoveOwnFileIn(m_folder, staged);
        throw;
    }
}

void CRunFolder::RenameOver(const std::string& from, const std::string& to) const
{
    DataFile::RenameOverIn(m_folder, from, to, PathOf(from));
}

void CRunFolder::Remove(const std::string& name) const
{
    DataFile::RemoveIn(m_folder, name, PathOf(name));
}

bool CRunFolder::TryRemove(const std::string& name, int& error) const
{
    // Flags of 0 make unlinkat refuse a folder; error is set only on failure and keeps its old
    // value on success.
    if (::unlinkat(m_folder.Get(), name.c_str(), 0) == 0)
        return true;
    error = errno;
    return false;
}

void CRunFolder::SyncEntries() const
{
    // Syncing a file does not cover its name: a creation, rename or removal is sure to outlast a
    // power cut only once the folder itself is synced.
    DataFile::Sync(m_folder, m_path);
}

std::vector<std::string> CRunFolder::EntryNames() const
{
    return DataFile::EntryNamesIn(m_folder, m_path);
}

CFileDescriptor CRunFolder::OpenAgain() const
{
    return OpenItself(m_folder, m_path);
}
