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
const char* const CStagedFileSet::kPlacedMarkName = "replace.placed";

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

void WriteMark(const CRunFolder& folder, const std::vector<CPendingReplacement::S_Entry>& entries)
{
    std::string text;
    for (const CPendingReplacement::S_Entry& entry : entries)
        text += CPendingReplacement::LineOf(entry);
    const std::string staged = CStagedFileSet::StagedName(CStagedFileSet::kCommitMarkName);
    folder.WriteNew(staged, text, true);
    folder.RenameOver(staged, CStagedFileSet::kCommitMarkName);
    folder.SyncEntries();
}

// Each stored name takes its staged file by a rename: a directory, FIFO, socket or device there is refused,
// naming it, before the first rename, so that a set is never put in place in part. The entries of the mark,
// each telling whether a stored file is there to replace.
std::vector<CPendingReplacement::S_Entry> RequireRenamableOver(const CRunFolder& folder,
                                                               const std::set<std::string>& names)
{
    std::vector<CPendingReplacement::S_Entry> entries;
    for (const std::string& name : names) {
        const FolderEntry::Look look = folder.LookAt(name);
        const FolderEntry::Kind kind = look.kind;
        if (kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::RegularFile &&
            kind != FolderEntry::Kind::SymbolicLink)
            throw Poco::WriteFileException(Poco::format("%s is %s, which a rewrite does not replace",
                                                        folder.PathOf(name), FolderEntry::Describe(look)));
        CPendingReplacement::S_Entry entry;
        entry.name = name;
        entry.replacesStored = kind != FolderEntry::Kind::Absent;
        entries.push_back(entry);
    }
    return entries;
}

// What a settle checks each name against: the file the mark records, or, in a mark of the last version, any
// regular file of one name.
CSetPlacement::WhyNotWritten RecordedFile(const CRunFolder& folder, const CPendingReplacement::S_Entry& entry)
{
    return [&folder, &entry](const std::string& name) {
        if (entry.written)
            return entry.written->WhyNotUnder(folder, name);
        if (!folder.HoldsLoneRegularFile(name))
            return std::string("it is no regular file of one name");
        return std::string();
    };
}

void RemoveMark(const CRunFolder& folder, const char* markName = CStagedFileSet::kCommitMarkName)
{
    folder.SyncEntries();
    folder.Remove(markName);
    folder.SyncEntries();
}

// Every name holds the set's file, on disk: the mark takes the name that says so before the first kept file
// goes. From then on the stored set is gone for good (a kept file removed cannot come back), and a kill, or a
// copy of the folder that gives every file another inode, never makes a settle take the kept files that are
// left for a set to put back: it completes the set, whatever the mark's content says.
void MarkPlaced(const CRunFolder& folder)
{
    folder.SyncEntries();
    folder.RenameOver(CStagedFileSet::kCommitMarkName, CStagedFileSet::kPlacedMarkName);
    folder.SyncEntries();
}

// The end of a placement once the mark says that every name is placed: the kept files go, then the mark.
void DropKeptOfPlacedSet(const CRunFolder& folder, const std::vector<CPendingReplacement::S_Entry>& names)
{
    CSetPlacement::DropKept(folder, names);
    RemoveMark(folder, CStagedFileSet::kPlacedMarkName);
}

// Completes the set of a whole mark as Commit places one: each name still staged renamed into place, its
// stored file kept until every name holds the set's file, and only then the kept files and the mark go. A file
// that changed under the completion raises Poco::WriteFileException, and the mark stays to tell what to put
// back.
void CompleteSet(const CRunFolder& folder, const CPendingReplacement& pending)
{
    CSetPlacement placement(folder);
    for (const CPendingReplacement::S_Entry& entry : pending.GetEntries()) {
        if (pending.GetNamesStillStaged().count(entry.name) == 0)
            continue;
        const std::string why = placement.Place(entry.name, RecordedFile(folder, entry));
        if (!why.empty())
            throw Poco::WriteFileException(why);
    }
    MarkPlaced(folder);
    DropKeptOfPlacedSet(folder, pending.GetEntries());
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

// Removes, of the folder's entries, the staged files of runs that did not complete, but those to keep (stored
// files kept that could not be put back); an entry that cannot be removed stays, logged, and one that is gone
// already (a kept file put back) is passed over. True when any was removed.
bool RemoveStaleStagedFiles(const CRunFolder& folder, const std::vector<std::string>& entries,
                            const CStagedFileSet::NameRule& isStoredFileName, Poco::Logger& logger,
                            const std::set<std::string>& keep = {})
{
    bool removed = false;
    for (const std::string& name : entries) {
        if (!IsStagingName(name, isStoredFileName) || keep.count(name) != 0)
            continue;
        const std::string path = folder.PathOf(name);
        int error = 0;
        if (!folder.TryRemove(name, error) && error == ENOENT)
            continue;
        if (error == 0) {
            removed = true;
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete: removed",
                                        path));
        } else {
            logger.warning(Poco::format("CStagedFileSet - Settle - %s is left by a run that did not complete and "
                                        "cannot be removed: %s",
                                        path, std::string(std::strerror(error))));
        }
    }
    return removed;
}

// The names of a set to put back: the mark's, or, where the mark cannot be read, every stored file kept (none
// where the folder cannot be listed).
std::vector<CPendingReplacement::S_Entry> NamesToPutBack(const CRunFolder& folder, const CPendingReplacement& pending,
                                                         const CStagedFileSet::NameRule& isStoredFileName)
{
    if (!pending.GetEntries().empty())
        return pending.GetEntries();
    try {
        return CSetPlacement::KeptNamesOf(folder.EntryNames(), isStoredFileName);
    } catch (const Poco::Exception&) {
        return {};
    }
}

// The view of a folder whose replacement cannot be completed now, which is left as it is: the new set where
// it is whole (each name still staged read from its staged file), else the old set (each stored file that a
// put back could not rename into place read from where it is kept).
CStoredFolderView LeftUnsettled(const CRunFolder& folder, const CPendingReplacement& pending,
                                const CStagedFileSet::NameRule& isStoredFileName, const std::string& reason,
                                Poco::Logger& logger, const std::string& wayOut = "")
{
    const bool whole = pending.GetState() == CPendingReplacement::State::Whole;
    logger.warning(Poco::format("CStagedFileSet - Settle - %s cannot be settled and is left as it is; its %s set of "
                                "files is read: %s",
                                folder.Path(), std::string(whole ? "new" : "old"), reason));
    if (whole) {
        std::map<std::string, std::string> staged;
        for (const std::string& name : pending.GetNamesStillStaged())
            staged[name] = CStagedFileSet::StagedName(name);
        return CStoredFolderView::Unsettled(folder.Path(), CStoredFolderView::Set::New, staged, reason);
    }
    return CStoredFolderView::Unsettled(
        folder.Path(), CStoredFolderView::Set::Old,
        CSetPlacement::KeptFilesToRead(folder, NamesToPutBack(folder, pending, isStoredFileName)), reason, wayOut);
}

// The reason and every name that could not be put back, as one text.
std::string WithLeft(std::string reason, const std::vector<std::string>& left)
{
    for (const std::string& name : left)
        reason += "; " + name;
    return reason;
}

// The names, as one text: "a, b and c".
std::string ListOf(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

// What the operator does to settle a folder whose staged set is damaged, which no open settles: which entries
// hold the earlier files (the ones read), which the interrupted run's files, and what may go. Every stored
// file that a placement replaced is kept until the mark says the whole set is placed, so the earlier set is
// each kept file and each other stored file as it stands.
std::string WayOutOfDamagedSet(const CRunFolder& folder, const CPendingReplacement& pending,
                               const CStagedFileSet::NameRule& isStoredFileName)
{
    std::vector<std::string> kept;
    std::vector<std::string> staged;
    try {
        for (const std::string& entry : folder.EntryNames()) {
            std::string stored;
            if (CSetPlacement::IsKeptName(entry, isStoredFileName, stored))
                kept.push_back(entry);
            else if (IsStagingName(entry, isStoredFileName))
                staged.push_back(entry);
        }
    } catch (const Poco::Exception&) {
        // Told without the names: the rule holds all the same.
    }
    // A mark that cannot be read is not known to be damaged: the operator is told which of the two it is.
    const char* const why = pending.IsMarkUnread() ? "the mark of its staged set cannot be read"
                                                   : "its staged set is damaged";
    std::string what = Poco::format(
        "No open settles %s, as %s. It is read with its earlier files: each stored file as it stands, but where a "
        "file \"<name>.old.tmp\" is beside it, which holds the earlier file of <name>",
        folder.Path(), std::string(why));
    if (!kept.empty())
        what += " (" + ListOf(kept) + ")";
    what += ". To keep them: rename each <name>.old.tmp to <name>, then remove \"replace.pending\" and each "
            "\"<name>.tmp\", which hold what the interrupted run wrote (a new run writes them again)";
    if (!staged.empty())
        what += " (" + ListOf(staged) + ")";
    return what + ".";
}

// A damaged set is left for the operator to look at. Where the mark names its files, each file it shows placed
// is put back (by what was kept, or removed where the set added it); where the mark cannot be read, nothing
// shows which files the set had placed, nor whether it had placed them all and begun to remove the kept ones:
// a put back then could make a mix, so nothing is changed, and the earlier set is read where it lies.
CStoredFolderView LeftDamaged(const CRunFolder& folder, const CPendingReplacement& pending,
                              const CStagedFileSet::NameRule& isStoredFileName, Poco::Logger& logger)
{
    std::vector<std::string> left;
    if (!pending.GetEntries().empty())
        left = CSetPlacement::PutBackSet(folder, pending.GetEntries(), logger);
    return LeftUnsettled(folder, pending, isStoredFileName, WithLeft(pending.GetDamage(), left), logger,
                         WayOutOfDamagedSet(folder, pending, isStoredFileName));
}

// A folder whose placement is marked whole: the kept files and the mark go, and the set is complete. The
// mark's content is not needed, so a damaged one changes nothing. Where the folder cannot be written, the
// stored names are read as they are, which hold the new set.
CStoredFolderView FinishPlacedSet(const CRunFolder& folder, const CStagedFileSet::NameRule& isStoredFileName,
                                  Poco::Logger& logger)
{
    try {
        DropKeptOfPlacedSet(folder, CSetPlacement::KeptNamesOf(folder.EntryNames(), isStoredFileName));
    } catch (const Poco::Exception& e) {
        logger.warning(Poco::format("CStagedFileSet - Settle - %s cannot be settled and is left as it is; its new "
                                    "set of files is read: %s",
                                    folder.Path(), e.displayText()));
        return CStoredFolderView::Unsettled(folder.Path(), CStoredFolderView::Set::New, {}, e.displayText());
    }
    logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run that was "
                                "stopped during it had placed every file, and is completed",
                                folder.Path()));
    return CStoredFolderView::Settled(CStoredFolderView::Set::New, "completed");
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
    std::vector<CPendingReplacement::S_Entry> entries;
    try {
        entries = RequireRenamableOver(folder, m_fileNames);
        SyncWrittenFiles(entries);
        WriteMark(folder, entries);
    } catch (const Poco::Exception& e) {
        Abandon(logger);
        DataFile::RemoveOwnFileIn(folder.Folder(), StagedName(kCommitMarkName));
        throw Poco::WriteFileException(
            Poco::format("CStagedFileSet - Commit - the stored files of %s stay as they were", folder.Path()), e);
    }
    CSetPlacement placement(folder);
    std::string swapped;
    try {
        for (auto name = m_fileNames.begin(); name != m_fileNames.end() && swapped.empty(); ++name) {
            const CWrittenFile& written = m_written.at(*name);
            swapped = placement.Place(*name, [&](const std::string& entry) { return written.WhyNotUnder(folder, entry); });
        }
        if (swapped.empty()) {
            MarkPlaced(folder);
            DropKeptOfPlacedSet(folder, entries);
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

void CStagedFileSet::SyncWrittenFiles(std::vector<CPendingReplacement::S_Entry>& entries) const
{
    for (CPendingReplacement::S_Entry& entry : entries) {
        const std::string path = m_folder->PathOf(StagedName(entry.name));
        const auto written = m_written.find(entry.name);
        if (written == m_written.end())
            throw Poco::WriteFileException(
                Poco::format("%s is not the file the replay wrote: the replay wrote no file under it", path));
        S_SetFileIdentity identity;
        const std::string why = written->second.WhyNotUnder(*m_folder, StagedName(entry.name), &identity);
        if (!why.empty())
            throw Poco::WriteFileException(Poco::format("%s is not the file the replay wrote: %s", path, why));
        written->second.Sync(path);
        entry.written = identity;
    }
}

void CStagedFileSet::PutBack(const CSetPlacement& placement, const std::string& swapped, Poco::Logger& logger)
{
    const CRunFolder& folder = *m_folder;
    logger.error(Poco::format("CStagedFileSet - Commit - %s: the stored files are put back", swapped));
    // The mark stays while the files go back: a kill meanwhile leaves a set that the next settle shows is not
    // the one written, and puts back the rest.
    const CSetPlacement::S_SetPutBack outcome = placement.PutBack(logger);
    const bool whole = outcome.storedFilesBack && outcome.addedFilesGone;
    if (whole) {
        try {
            RemoveMark(folder);
        } catch (const Poco::Exception& e) {
            // The stored files are back; the next open finds the set is not whole and removes the mark.
            logger.warning(Poco::format("CStagedFileSet - Commit - %s", e.displayText()));
        }
    }
    Abandon(logger);
    // One message, which the operator reads whole: what was swapped and what became of the stored files. A file
    // the set added and could not remove leaves the mark, and the next open removes it.
    if (!outcome.storedFilesBack)
        throw Poco::WriteFileException(
            Poco::format("%s; the stored files of %s could not all be put back (the log names each)", swapped,
                         folder.Path()));
    if (!outcome.addedFilesGone)
        throw Poco::WriteFileException(
            Poco::format("%s; the stored files of %s stay as they were, but a file the replay added could not be "
                         "removed (the log names it; the next open removes it)",
                         swapped, folder.Path()));
    throw Poco::WriteFileException(
        Poco::format("%s; the stored files of %s stay as they were", swapped, folder.Path()));
}

void CStagedFileSet::Abandon(Poco::Logger& logger)
{
    // Only the files the set made go: a name it could not make (read-only storage) is no file of its own.
    for (const auto& written : m_written) {
        const std::string staged = StagedName(written.first);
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
    CPendingReplacement pending = CPendingReplacement::Read(folder, isStoredFileName);
    if (pending.GetState() == CPendingReplacement::State::Placed)
        return FinishPlacedSet(folder, isStoredFileName, logger);
    if (pending.GetState() == CPendingReplacement::State::Damaged)
        return LeftDamaged(folder, pending, isStoredFileName, logger);
    CStoredFolderView settled;
    if (pending.GetState() == CPendingReplacement::State::Whole) {
        try {
            CompleteSet(folder, pending);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run "
                                        "that was stopped during it is completed",
                                        folder.Path()));
            settled = CStoredFolderView::Settled(CStoredFolderView::Set::New, "completed");
        } catch (const Poco::Exception& e) {
            // Read-only storage refuses the first change: nothing has changed. A later failure leaves fewer
            // staged files, and the mark tells the same set from what is left, or says every name is placed; a
            // file that changed under the completion makes a set to put back.
            pending = CPendingReplacement::Read(folder, isStoredFileName);
            if (pending.GetState() == CPendingReplacement::State::Whole)
                return LeftUnsettled(folder, pending, isStoredFileName, e.message(), logger);
            if (pending.GetState() == CPendingReplacement::State::Placed)
                return FinishPlacedSet(folder, isStoredFileName, logger);
            if (pending.GetState() == CPendingReplacement::State::Damaged)
                return LeftDamaged(folder, pending, isStoredFileName, logger);
            if (pending.GetState() == CPendingReplacement::State::None)
                logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement is completed, but: %s",
                                            folder.Path(), e.message()));
        }
    }
    try {
        if (pending.GetState() == CPendingReplacement::State::NotWhole) {
            const std::vector<std::string> left =
                CSetPlacement::PutBackSet(folder, NamesToPutBack(folder, pending, isStoredFileName), logger);
            if (!left.empty())
                return LeftUnsettled(folder, pending, isStoredFileName, WithLeft(pending.GetDamage(), left), logger);
            try {
                RemoveMark(folder);
            } catch (const Poco::Exception& e) {
                // The stored files are whole in place; only the mark could not go (read-only storage).
                return LeftUnsettled(folder, pending, isStoredFileName,
                                     WithLeft(pending.GetDamage(), {e.displayText()}), logger);
            }
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: the replacement of its stored files by a run "
                                        "that was stopped during it cannot be completed, and its stored files are "
                                        "put back: %s",
                                        folder.Path(), pending.GetDamage()));
            settled = CStoredFolderView::Settled(CStoredFolderView::Set::Old, "undone");
        }
        const std::vector<std::string> entries = folder.EntryNames();
        std::set<std::string> keep;
        if (pending.GetState() == CPendingReplacement::State::None) {
            // Stored files kept by a put back that a crash stopped (no mark since) go back; one that cannot
            // stays where it is kept.
            const std::vector<CPendingReplacement::S_Entry> kept = CSetPlacement::KeptNamesOf(entries, isStoredFileName);
            int putBack = 0;
            CSetPlacement::PutBackSet(folder, kept, logger, &putBack);
            for (const auto& left : CSetPlacement::KeptFilesToRead(folder, kept))
                keep.insert(left.second);
            if (putBack > 0 && settled.GetSet() == CStoredFolderView::Set::AsStored)
                settled = CStoredFolderView::Settled(CStoredFolderView::Set::Old, "undone");
        }
        if (RemoveStaleStagedFiles(folder, entries, isStoredFileName, logger, keep) &&
            settled.GetSet() == CStoredFolderView::Set::AsStored)
            settled = CStoredFolderView::Settled(CStoredFolderView::Set::Old, "undone");
    } catch (const Poco::Exception& e) {
        throw Poco::WriteFileException(Poco::format("CStagedFileSet - Settle - %s", folder.Path()), e);
    }
    return settled;
}
