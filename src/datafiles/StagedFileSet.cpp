#include "StagedFileSet.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "PendingReplacement.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const char* const CStagedFileSet::kStagingSuffix = ".tmp";
const char* const CStagedFileSet::kCommitMarkName = "replace.pending";

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder's lock, taken without waiting; -1 when another process holds it or the folder cannot be opened.
int TryLockFolder(const std::string& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void WriteMark(const std::string& folder, const std::set<std::string>& names)
{
    const std::string mark = CStagedFileSet::StoredPath(folder, CStagedFileSet::kCommitMarkName);
    const std::string staged = CStagedFileSet::StagedPath(folder, CStagedFileSet::kCommitMarkName);
    std::string text;
    for (const std::string& name : names)
        text += name + '\n';
    DataFile::WriteNew(staged, text, true);
    DataFile::RenameOver(staged, mark);
    DataFile::SyncFolder(folder);
}

// Each stored name takes its staged file by a rename: a directory, FIFO, socket or device there is refused,
// naming it, before the first rename, so that a set is never put in place in part.
void RequireRenamableOver(const std::string& folder, const std::set<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string stored = CStagedFileSet::StoredPath(folder, name);
        const FolderEntry::Kind kind = FolderEntry::KindOf(stored);
        if (kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::RegularFile &&
            kind != FolderEntry::Kind::SymbolicLink)
            throw Poco::WriteFileException(Poco::format("%s is %s, which a rewrite does not replace", stored,
                                                        FolderEntry::Describe(kind)));
    }
}

// Renames each staged file of the names over its stored file.
void RenameStagedFiles(const std::string& folder, const std::set<std::string>& names)
{
    for (const std::string& name : names)
        DataFile::RenameOver(CStagedFileSet::StagedPath(folder, name), CStagedFileSet::StoredPath(folder, name));
}

void RemoveMark(const std::string& folder)
{
    DataFile::SyncFolder(folder);
    const std::string mark = CStagedFileSet::StoredPath(folder, CStagedFileSet::kCommitMarkName);
    if (::unlink(mark.c_str()) != 0)
        throw Poco::WriteFileException(DataFile::CallFailure("unlink", mark, errno));
    DataFile::SyncFolder(folder);
}

// The folder's lock, held while the folder is settled.
class FolderLockHold {
public:
    explicit FolderLockHold(int descriptor) : m_descriptor(descriptor) {}
    ~FolderLockHold() { ::close(m_descriptor); }
    FolderLockHold(const FolderLockHold&) = delete;
    FolderLockHold& operator=(const FolderLockHold&) = delete;

private:
    int m_descriptor;
};

// A name that a staging makes: "<name>.tmp" of a file the folder stores, or the mark's own staged file.
bool IsStagingName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName)
{
    const std::string suffix = CStagedFileSet::kStagingSuffix;
    if (!EndsWith(entryName, suffix))
        return false;
    const std::string stored = entryName.substr(0, entryName.size() - suffix.size());
    return stored == CStagedFileSet::kCommitMarkName || isStoredFileName(stored);
}

// Removes the staged files of runs that did not complete; an entry that cannot be removed stays, logged.
void RemoveStaleStagedFiles(const std::string& folder, const CStagedFileSet::NameRule& isStoredFileName,
                            Poco::Logger& logger)
{
    for (Poco::DirectoryIterator it(folder), end; it != end; ++it) {
        if (!IsStagingName(it.name(), isStoredFileName))
            continue;
        const std::string path = it.path().toString();
        if (::unlink(path.c_str()) == 0)
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete: removed",
                                        path));
        else
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete and "
                                        "cannot be removed: %s",
                                        path, std::string(std::strerror(errno))));
    }
}

// The view of a folder whose replacement cannot be completed now, which is left as it is.
CStoredFolderView LeftUnsettled(const std::string& folder, const CPendingReplacement& pending,
                                const std::string& reason, Poco::Logger& logger)
{
    const bool whole = pending.GetState() == CPendingReplacement::State::Whole;
    logger.warning(Poco::format("CStagedFileSet - Settle - %s cannot be settled and is left as it is; its %s set of "
                                "files is read: %s",
                                folder, std::string(whole ? "new" : "old"), reason));
    if (whole)
        return CStoredFolderView::Unsettled(folder, CStoredFolderView::Set::New, pending.GetNamesStillStaged(), reason);
    return CStoredFolderView::Unsettled(folder, CStoredFolderView::Set::Old, {}, reason);
}

}  // namespace

CStagedFileSet::~CStagedFileSet()
{
    Release();
}

std::string CStagedFileSet::StoredPath(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string CStagedFileSet::StagedPath(const std::string& folder, const std::string& name)
{
    return StoredPath(folder, name + kStagingSuffix);
}

std::string CStagedFileSet::Stage(const std::string& folder, const std::string& fileName)
{
    if (!m_fileNames.empty() && folder != m_folder)
        Abandon(Poco::Logger::get("ZavLogger"));
    if (m_lockDescriptor < 0) {
        m_lockDescriptor = TryLockFolder(folder);
        if (m_lockDescriptor < 0)
            throw Poco::FileAccessDeniedException(
                Poco::format("CStagedFileSet - Stage - another run rewrites the files of %s", folder));
        m_folder = folder;
    }
    m_fileNames.insert(fileName);
    return StagedPath(folder, fileName);
}

void CStagedFileSet::Commit(Poco::Logger& logger)
{
    if (m_fileNames.empty()) {
        Release();
        return;
    }
    try {
        RequireRenamableOver(m_folder, m_fileNames);
        for (const std::string& name : m_fileNames)
            DataFile::SyncFile(StagedPath(m_folder, name));
        WriteMark(m_folder, m_fileNames);
    } catch (const Poco::Exception& e) {
        Abandon(logger);
        ::unlink(StagedPath(m_folder, kCommitMarkName).c_str());
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the stored files of %s stay as they were", m_folder), e);
    }
    try {
        RenameStagedFiles(m_folder, m_fileNames);
        RemoveMark(m_folder);
    } catch (const Poco::Exception& e) {
        const std::string folder = m_folder;
        m_fileNames.clear();
        Release();
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the replacement of the stored files of %s stopped; the next "
                         "open of the measurement completes it",
                         folder),
            e);
    }
    ++m_commitCount;
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::Abandon(Poco::Logger& logger)
{
    for (const std::string& name : m_fileNames) {
        const std::string path = StagedPath(m_folder, name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            logger.warning(Poco::format("CStagedFileSet - Abandon - cannot remove %s: %s", path,
                                        std::string(std::strerror(errno))));
    }
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::Release()
{
    if (m_lockDescriptor >= 0)
        ::close(m_lockDescriptor);
    m_lockDescriptor = -1;
}

CStoredFolderView CStagedFileSet::Settle(const std::string& folder, const NameRule& isStoredFileName,
                                         Poco::Logger& logger)
{
    const int lock = TryLockFolder(folder);
    if (lock < 0) {
        if (Poco::File(folder).exists())
            logger.notice(Poco::format("CStagedFileSet - Settle - %s is being rewritten by another run", folder));
        return CStoredFolderView();
    }
    const FolderLockHold hold(lock);
    const CPendingReplacement pending = CPendingReplacement::Read(folder, isStoredFileName);
    if (pending.GetState() == CPendingReplacement::State::Damaged)
        return LeftUnsettled(folder, pending, pending.GetDamage(), logger);
    if (pending.GetState() == CPendingReplacement::State::Whole) {
        try {
            RenameStagedFiles(folder, pending.GetNamesStillStaged());
            RemoveMark(folder);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run "
                                        "that was stopped during it is completed",
                                        folder));
        } catch (const Poco::Exception& e) {
            // Read-only storage refuses the first rename: nothing has changed. A later failure leaves fewer
            // staged files, and the mark tells the same set from what is left.
            const CPendingReplacement left = CPendingReplacement::Read(folder, isStoredFileName);
            if (left.GetState() != CPendingReplacement::State::None)
                return LeftUnsettled(folder, left, e.message(), logger);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement is completed, but: %s", folder,
                                        e.message()));
        }
    }
    try {
        RemoveStaleStagedFiles(folder, isStoredFileName, logger);
    } catch (const Poco::Exception& e) {
        throw Poco::WriteFileException(Poco::format("CStagedFileSet - Settle - %s", folder), e);
    }
    return CStoredFolderView();
}
