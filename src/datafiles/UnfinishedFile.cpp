#include "UnfinishedFile.h"

#include "DataFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process that removes the file as fast as it is made (a core starting beside a stop) gets this many tries.
constexpr int kCreateAttempts = 3;

// A file system that keeps no locks at all (a network share without its lock service, one that knows no flock).
bool LacksFileLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the name in the folder is still the open file: no other process removed it and made another meanwhile.
bool IsStillNamed(const CFileDescriptor& folder, const std::string& name, const CFileDescriptor& file)
{
    struct stat named {};
    struct stat opened {};
    return ::fstatat(folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(file.Get(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Takes the file's lock without waiting: false where another process holds it. A file system without locks locks
// nothing and keeps out no one.
bool TryLock(const CFileDescriptor& file, const std::string& path)
{
    for (;;) {
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EWOULDBLOCK)
            return false;
        if (LacksFileLocks(error))
            return true;
        throw Poco::FileException(DataFile::CallFailure("flock", path, error));
    }
}

enum class Leftover { None, Removed, Written };

// Removes the unfinished file under the name when no process writes it: its lock is taken, and it must still be
// the file under the name, so that a file that a writer made anew meanwhile stays.
Leftover RemoveIfLeft(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    // An entry whose look or open fails may be a file left unfinished: it is told, never passed over as none.
    if (DataFile::SeenKind(FolderEntry::LookIn(folder.Get(), name), path) != FolderEntry::Kind::RegularFile)
        return Leftover::None;
    const CFileDescriptor file(DataFile::OpenAtRetrying(folder.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    // Gone since the look, or a link put in its place: no file of a run.
    if (!file.IsOpen() && (errno == ENOENT || errno == ELOOP))
        return Leftover::None;
    if (!file.IsOpen())
        throw Poco::FileException(DataFile::CallFailure("open", path, errno));
    if (!TryLock(file, path))
        return Leftover::Written;
    if (!IsStillNamed(folder, name, file))
        return Leftover::None;
    DataFile::RemoveIn(folder, name, path);
    return Leftover::Removed;
}

}  // namespace

CUnfinishedFile::CUnfinishedFile(const CFileDescriptor& folder, std::string name, std::string path)
    : m_folder(folder), m_name(std::move(name)), m_path(std::move(path)), m_unfinishedName(m_name + kMark),
      m_unfinishedPath(m_path + kMark)
{
    // A name the finished file cannot take is refused before anything is written.
    DataFile::RequireReplaceableIn(m_folder, m_name, m_path);
    if (RemoveIfLeft(m_folder, m_unfinishedName, m_unfinishedPath) == Leftover::Written)
        throw Poco::CreateFileException(
            Poco::format("%s is being written by another process; nothing is written", m_unfinishedPath));
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        CFileDescriptor made = DataFile::CreateNewIn(m_folder, m_unfinishedName, m_unfinishedPath);
        bool locked = false;
        try {
            locked = TryLock(made, m_unfinishedPath);
        } catch (const Poco::Exception&) {
            DataFile::RemoveOwnFileIn(m_folder, m_unfinishedName);
            throw;
        }
        // Locked at once: a process that took it for a leftover before has removed it, and it is made again.
        if (locked && IsStillNamed(m_folder, m_unfinishedName, made)) {
            m_file = std::move(made);
            return;
        }
    }
    throw Poco::CreateFileException(
        Poco::format("%s: another process removes the file as fast as it is made; nothing is written", m_unfinishedPath));
}

CUnfinishedFile::~CUnfinishedFile()
{
    if (!m_finished && m_file.IsOpen() && IsStillNamed(m_folder, m_unfinishedName, m_file))
        ::unlinkat(m_folder.Get(), m_unfinishedName.c_str(), 0);
}

CFileDescriptor CUnfinishedFile::Writer() const
{
    CFileDescriptor writer(::fcntl(m_file.Get(), F_DUPFD_CLOEXEC, 0));
    if (!writer.IsOpen())
        throw Poco::CreateFileException(DataFile::CallFailure("dup", m_unfinishedPath, errno));
    return writer;
}

void CUnfinishedFile::Finish()
{
    DataFile::Sync(m_file, m_unfinishedPath);
    DataFile::RenameOverIn(m_folder, m_unfinishedName, m_name, m_path);
    m_finished = true;
    try {
        DataFile::Sync(m_folder, FolderEntry::FolderOf(m_path));
    } catch (const Poco::Exception&) {
        // Whole, yet its name may be lost to a power cut: it does not stand as a finished file.
        if (IsStillNamed(m_folder, m_name, m_file))
            ::unlinkat(m_folder.Get(), m_name.c_str(), 0);
        throw;
    }
    m_file.Close();
}

CUnfinishedFile::S_Left CUnfinishedFile::RemoveLeftIn(const CFileDescriptor& folder, const std::string& folderPath,
                                                    const NameRule& isOwnName)
{
    const std::string mark = kMark;
    S_Left left;
    for (const std::string& name : DataFile::EntryNamesIn(folder, folderPath)) {
        if (!EndsWith(name, mark) || !isOwnName(name.substr(0, name.size() - mark.size())))
            continue;
        const std::string path = FolderEntry::WithoutTrailingSeparator(folderPath) + "/" + name;
        try {
            if (RemoveIfLeft(folder, name, path) == Leftover::Removed)
                left.removed.push_back(path);
        } catch (const Poco::Exception& e) {
            left.failures.push_back(e.message());
        }
    }
    return left;
}
