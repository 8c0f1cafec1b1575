#include "StagedFileSet.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "PendingReplacement.h"
#include "RunFolder.h"
#include "SetPlacement.h"
#include "WrittenFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <utility>
#include <vector>

const char* const CStagedFileSet::kStagingSuffix = ".tmp";
const char* const CStagedFileSet::kCommitMarkName = "replace.pending";

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder's lock, taken without waiting on a descriptor of its own; not open when another process holds it.
CFileDescriptor TryLockFolder(const CRunFolder& folder)
{
    CFileDescriptor lock = folder.OpenAgain();
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        lock.Close();
    return lock;
}

void WriteMark(const CRunFolder& folder, const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + '\n';
    const std::string staged = CStagedFileSet::StagedName(CStagedFileSet::kCommitMarkName);
    folder.WriteNew(staged, text, true);
    folder.RenameOver(staged, CStagedFileSet::kCommitMarkName);
    folder.SyncEntries();
}

// Each stored name takes its staged file by a rename: a directory, FIFO, socket or device there is refused,
// naming it, before the first rename, so that a set is never put in place in part.
void RequireRenamableOver(const CRunFolder& folder, const std::set<std::string>& names)
{
    for (const std::string& name : names) {
        const FolderEntry::Kind kind = folder.KindOf(name);
        if (kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::RegularFile &&
            kind != FolderEntry::Kind::SymbolicLink)
            throw Poco::WriteFileException(Poco::format("%s is %s, which a rewrite does not replace",
                                                        folder.PathOf(name), FolderEntry::Describe(kind)));
    }
}

// Renames each staged file of the names over its stored file (Settle: the files a killed run wrote).
void RenameStagedFiles(const CRunFolder& folder, const std::set<std::string>& names)
{
    for (const std::string& name : names)
        folder.RenameOver(CStagedFileSet::StagedName(name), name);
}

void RemoveMark(const CRunFolder& folder)
{
    folder.SyncEntries();
    folder.Remove(CStagedFileSet::kCommitMarkName);
    folder.SyncEntries();
}

// A name that a staging makes: "<name>.tmp" of a file the folder stores, the mark's own staged file, or the
// name a stored file is kept under while a set is put in place.
bool IsStagingName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName)
{
    const std::string suffix = CStagedFileSet::kStagingSuffix;
    if (!EndsWith(entryName, suffix))
        return false;
    const std::string stored = entryName.substr(0, entryName.size() - suffix.size());
    std::string keptFile;
    return stored == CStagedFileSet::kCommitMarkName || isStoredFileName(stored) ||
           CSetPlacement::IsKeptName(entryName, isStoredFileName, keptFile);
}

// Removes, of the folder's entries, the staged files of runs that did not complete; an entry that cannot be
// removed stays, logged, and one that is gone already (a kept file put back) is passed over.
void RemoveStaleStagedFiles(const CRunFolder& folder, const std::vector<std::string>& entries,
                            const CStagedFileSet::NameRule& isStoredFileName, Poco::Logger& logger)
{
    for (const std::string& name : entries) {
        if (!IsStagingName(name, isStoredFileName))
            continue;
        const std::string path = folder.PathOf(name);
        int error = 0;
        if (!folder.TryRemove(name, error) && error == ENOENT)
            continue;
        if (error == 0)
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete: removed",
                                        path));
        else
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete and "
                                        "cannot be removed: %s",
                                        path, std::string(std::strerror(error))));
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

std::string CStagedFileSet::StagedName(const std::string& name)
{
    return name + kStagingSuffix;
}

void CStagedFileSet::Hold(std::shared_ptr<const CRunFolder> folder)
{
    if (m_folder != nullptr && m_folder != folder)
        LetGo(Poco::Logger::get("ZavLogger"));
    m_folder = std::move(folder);
}

void CStagedFileSet::LetGo(Poco::Logger& logger)
{
    Abandon(logger);
    m_folder.reset();
}

const CRunFolder& CStagedFileSet::FolderAt(const std::string& path) const
{
    if (m_folder == nullptr || !m_folder->IsAt(path))
        throw Poco::FileAccessDeniedException(
            Poco::format("CStagedFileSet - %s is not the stored folder that the rewrite holds", path));
    return *m_folder;
}

const CRunFolder& CStagedFileSet::HeldFolder(const char* operation) const
{
    if (m_folder == nullptr)
        throw Poco::IllegalStateException(
            Poco::format("CStagedFileSet - %s - no stored folder is held to stage in", std::string(operation)));
    return *m_folder;
}

std::string CStagedFileSet::Stage(const std::string& fileName)
{
    const CRunFolder& folder = HeldFolder("Stage");
    if (!FolderEntry::IsPlainName(fileName))
        throw Poco::PathSyntaxException(
            Poco::format("CStagedFileSet - Stage - '%s' names no file of %s", fileName, folder.Path()));
    if (!m_lock.IsOpen()) {
        m_lock = TryLockFolder(folder);
        if (!m_lock.IsOpen())
            throw Poco::FileAccessDeniedException(
                Poco::format("CStagedFileSet - Stage - another run rewrites the files of %s", folder.Path()));
    }
    m_fileNames.insert(fileName);
    return folder.PathOf(StagedName(fileName));
}

CFileDescriptor CStagedFileSet::CreateNew(const std::string& fileName, mode_t mode)
{
    const std::string path = Stage(fileName);
    CFileDescriptor file = m_folder->CreateNew(StagedName(fileName), mode);
    m_written.erase(fileName);
    m_written.emplace(fileName, CWrittenFile::Of(file, path));
    return file;
}

void CStagedFileSet::WriteNew(const std::string& fileName, const std::string& bytes)
{
    const CFileDescriptor file = CreateNew(fileName);
    // Closed with the set: the commit hands it to the disk.
    DataFile::WriteAll(file, bytes.data(), bytes.size(), m_folder->PathOf(StagedName(fileName)));
}

CFileDescriptor CStagedFileSet::OpenOwnToChange(const std::string& fileName, int extraFlags)
{
    Stage(fileName);
    return m_folder->OpenOwnToChange(StagedName(fileName), extraFlags);
}

void CStagedFileSet::Commit(Poco::Logger& logger)
{
    if (m_fileNames.empty()) {
        Release();
        return;
    }
    const CRunFolder& folder = *m_folder;
    try {
        RequireRenamableOver(folder, m_fileNames);
        SyncWrittenFiles();
        WriteMark(folder, m_fileNames);
    } catch (const Poco::Exception& e) {
        Abandon(logger);
        DataFile::RemoveOwnFileIn(folder.Folder(), StagedName(kCommitMarkName));
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the stored files of %s stay as they were", folder.Path()), e);
    }
    CSetPlacement placement(folder);
    std::string swapped;
    try {
        for (auto name = m_fileNames.begin(); name != m_fileNames.end() && swapped.empty(); ++name)
            swapped = placement.Place(*name, m_written.at(*name));
        if (swapped.empty()) {
            placement.DropKept();
            RemoveMark(folder);
        }
    } catch (const Poco::Exception& e) {
        m_fileNames.clear();
        Release();
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the replacement of the stored files of %s stopped; the next "
                         "open of the measurement completes it",
                         folder.Path()),
            e);
    }
    if (!swapped.empty())
        PutBack(placement, swapped, logger);
    ++m_commitCount;
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::SyncWrittenFiles() const
{
    for (const std::string& name : m_fileNames) {
        const std::string path = m_folder->PathOf(StagedName(name));
        const auto written = m_written.find(name);
        if (written == m_written.end())
            throw Poco::WriteFileException(
                Poco::format("%s is not the file the replay wrote: the replay wrote no file under it", path));
        const std::string why = written->second.WhyNotUnder(*m_folder, StagedName(name));
        if (!why.empty())
            throw Poco::WriteFileException(Poco::format("%s is not the file the replay wrote: %s", path, why));
        written->second.Sync(path);
    }
}

void CStagedFileSet::PutBack(const CSetPlacement& placement, const std::string& swapped, Poco::Logger& logger)
{
    const CRunFolder& folder = *m_folder;
    logger.error(Poco::format("CStagedFileSet - Commit - %s: the stored files are put back", swapped));
    try {
        RemoveMark(folder);
    } catch (const Poco::Exception& e) {
        // The files go back all the same; the mark then names no staged file, and the next open removes it.
        logger.warning(Poco::format("CStagedFileSet - Commit - %s", e.displayText()));
    }
    const bool whole = placement.PutBack(logger);
    Abandon(logger);
    // One message, which the operator reads whole: what was swapped and what became of the stored files.
    if (!whole)
        throw Poco::WriteFileException(
            Poco::format("%s; the stored files of %s could not all be put back (the log names each)", swapped,
                         folder.Path()));
    throw Poco::WriteFileException(
        Poco::format("%s; the stored files of %s stay as they were", swapped, folder.Path()));
}

void CStagedFileSet::Abandon(Poco::Logger& logger)
{
    for (const std::string& name : m_fileNames) {
        const std::string staged = StagedName(name);
        int error = 0;
        if (!m_folder->TryRemove(staged, error) && error != ENOENT)
            logger.warning(Poco::format("CStagedFileSet - Abandon - cannot remove %s: %s", m_folder->PathOf(staged),
                                        std::string(std::strerror(error))));
    }
    m_fileNames.clear();
    Release();
}

void CStagedFileSet::Release()
{
    m_written.clear();
    m_lock.Close();
}

CStoredFolderView CStagedFileSet::Settle(const CRunFolder& folder, const NameRule& isStoredFileName,
                                         Poco::Logger& logger)
{
    const CFileDescriptor lock = TryLockFolder(folder);
    if (!lock.IsOpen()) {
        logger.notice(Poco::format("CStagedFileSet - Settle - %s is being rewritten by another run", folder.Path()));
        return CStoredFolderView();
    }
    const CPendingReplacement pending = CPendingReplacement::Read(folder, isStoredFileName);
    if (pending.GetState() == CPendingReplacement::State::Damaged)
        return LeftUnsettled(folder.Path(), pending, pending.GetDamage(), logger);
    if (pending.GetState() == CPendingReplacement::State::Whole) {
        try {
            RenameStagedFiles(folder, pending.GetNamesStillStaged());
            RemoveMark(folder);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run "
                                        "that was stopped during it is completed",
                                        folder.Path()));
        } catch (const Poco::Exception& e) {
            // Read-only storage refuses the first rename: nothing has changed. A later failure leaves fewer
            // staged files, and the mark tells the same set from what is left.
            const CPendingReplacement left = CPendingReplacement::Read(folder, isStoredFileName);
            if (left.GetState() != CPendingReplacement::State::None)
                return LeftUnsettled(folder.Path(), left, e.message(), logger);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement is completed, but: %s",
                                        folder.Path(), e.message()));
        }
    }
    try {
        const std::vector<std::string> entries = folder.EntryNames();
        if (pending.GetState() == CPendingReplacement::State::None)
            CSetPlacement::PutBackLeftKept(folder, entries, isStoredFileName, logger);
        RemoveStaleStagedFiles(folder, entries, isStoredFileName, logger);
    } catch (const Poco::Exception& e) {
        throw Poco::WriteFileException(Poco::format("CStagedFileSet - Settle - %s", folder.Path()), e);
    }
    return CStoredFolderView();
}
