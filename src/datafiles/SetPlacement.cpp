#include "SetPlacement.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "RunFolder.h"
#include "WrittenFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kKeptMark = ".old";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Errors of a link(2) that the folder's storage or the stored file's owner refuses (no hard links on it, a
// file of another user under fs.protected_hardlinks): the stored file is then kept by a rename.
bool RefusesASecondName(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

bool IsSameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A file that the set added (nothing was under its name when the mark was written), renamed into place before
// the crash (its staged file is gone), in a folder copied since without its files' times: a regular file of
// one name under the name, which only the set put there.
bool IsAddedFileCopied(const CRunFolder& folder, const CPendingReplacement::S_Entry& entry)
{
    const std::string staged = CStagedFileSet::StagedName(entry.name);
    return !entry.replacesStored &&
           DataFile::SeenKind(folder.LookAt(staged), folder.PathOf(staged)) == FolderEntry::Kind::Absent &&
           folder.HoldsLoneRegularFile(entry.name);
}

}  // namespace

std::string CSetPlacement::KeptName(const std::string& name)
{
    return CStagedFileSet::StagedName(name + kKeptMark);
}

bool CSetPlacement::IsKeptName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName,
                               std::string& storedName)
{
    const std::string end = KeptName("");
    if (entryName.size() <= end.size() || !EndsWith(entryName, end))
        return false;
    storedName = entryName.substr(0, entryName.size() - end.size());
    return isStoredFileName(storedName);
}

std::string CSetPlacement::Place(const std::string& name, const WhyNotWritten& whyNotWritten)
{
    const std::string staged = CStagedFileSet::StagedName(name);
    std::string why = whyNotWritten(staged);
    if (!why.empty())
        return Poco::format("%s is not the file the replay wrote: %s", m_folder.PathOf(staged), why);
    m_placed.push_back({name, Keep(name)});
    m_folder.RenameOver(staged, name);
    why = whyNotWritten(name);
    if (!why.empty())
        return Poco::format("%s is not the file the replay wrote (looked at again as %s): %s", m_folder.PathOf(staged),
                            name, why);
    return "";
}

bool CSetPlacement::Keep(const std::string& name) const
{
    const int folder = m_folder.Folder().Get();
    const std::string kept = KeptName(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::linkat(folder, name.c_str(), folder, kept.c_str(), 0) == 0)
            return true;
        if (errno == ENOENT)
            return false;
        if (RefusesASecondName(errno)) {
            if (::renameat(folder, name.c_str(), folder, kept.c_str()) == 0)
                return true;
            if (errno == ENOENT)
                return false;
            throw Poco::WriteFileException(DataFile::CallFailure("rename", m_folder.PathOf(name), errno));
        }
        // A kept file that an earlier run left, which the folder's settling could not remove.
        if (errno != EEXIST || attempt > 0)
            throw Poco::WriteFileException(DataFile::CallFailure("link", m_folder.PathOf(kept), errno));
        m_folder.Remove(kept);
    }
    return false;
}

CSetPlacement::S_SetPutBack CSetPlacement::PutBack(Poco::Logger& logger) const
{
    S_SetPutBack outcome;
    for (auto placed = m_placed.rbegin(); placed != m_placed.rend(); ++placed) {
        const std::string path = m_folder.PathOf(placed->name);
        if (!placed->kept) {
            try {
                m_folder.Remove(placed->name);
            } catch (const Poco::Exception& e) {
                outcome.addedFilesGone = false;
                logger.error(Poco::format("CSetPlacement - PutBack - %s, which the set added, cannot be removed: %s",
                                          path, e.displayText()));
            }
            continue;
        }
        const S_PutBack put = PutBackKept(m_folder, placed->name);
        if (!put.back) {
            outcome.storedFilesBack = false;
            logger.error(Poco::format("CSetPlacement - PutBack - %s cannot be put back: %s", path, put.why));
        } else if (!put.why.empty()) {
            logger.warning(Poco::format("CSetPlacement - PutBack - %s is put back, but %s", path, put.why));
        }
    }
    try {
        m_folder.SyncEntries();
    } catch (const Poco::Exception& e) {
        logger.warning(Poco::format("CSetPlacement - PutBack - %s", e.displayText()));
    }
    return outcome;
}

CSetPlacement::S_PutBack CSetPlacement::PutBackKept(const CRunFolder& folder, const std::string& name)
{
    S_PutBack put;
    const std::string kept = KeptName(name);
    struct stat keptFile {};
    if (!folder.StatusOf(kept, keptFile)) {
        put.why = errno == ENOENT ? Poco::format("nothing is kept as %s", folder.PathOf(kept))
                                  : DataFile::CallFailure("stat", folder.PathOf(kept), errno);
        return put;
    }
    const FolderEntry::Kind kind = FolderEntry::KindOfMode(keptFile.st_mode);
    if (kind != FolderEntry::Kind::RegularFile) {
        put.why = Poco::format("%s is %s, not a stored file kept", folder.PathOf(kept), FolderEntry::Describe(kind));
        return put;
    }
    struct stat stored {};
    // The stored file was kept and never replaced: the kept name is a second one, and stale.
    put.back = folder.StatusOf(name, stored) && IsSameFile(stored, keptFile);
    if (put.back)
        return put;
    if (keptFile.st_nlink != 1) {
        put.why = Poco::format("%s has %s names: the others may lie outside its folder", folder.PathOf(kept),
                               std::to_string(keptFile.st_nlink));
        return put;
    }
    if (::renameat(folder.Folder().Get(), kept.c_str(), folder.Folder().Get(), name.c_str()) != 0) {
        put.why = DataFile::CallFailure("rename", folder.PathOf(kept), errno);
        return put;
    }
    // The rename put the kept file, a regular file of one name, under the name as one step: it is back. The look
    // after it only shows whether another process took the name since, which would have taken the file away.
    put.renamed = true;
    put.back = true;
    if (!folder.StatusOf(name, stored)) {
        put.why = "the look at it since failed: " + DataFile::CallFailure("stat", folder.PathOf(name), errno);
    } else if (!IsSameFile(stored, keptFile)) {
        put.back = false;
        put.why = Poco::format("%s is not the kept file once it is renamed", folder.PathOf(name));
    } else if (stored.st_nlink != 1) {
        put.why = Poco::format("it has been given %s names since", std::to_string(stored.st_nlink));
    }
    return put;
}

std::vector<std::string> CSetPlacement::PutBackSet(const CRunFolder& folder,
                                                   const std::vector<CPendingReplacement::S_Entry>& names,
                                                   Poco::Logger& logger, int* putBack)
{
    std::vector<std::string> left;
    for (const CPendingReplacement::S_Entry& entry : names) {
        std::string why;
        bool renamed = false;
        try {
            if (!PutBackName(folder, entry, logger, why, renamed))
                continue;
        } catch (const Poco::Exception& e) {
            // A look that failed: what is under the name is not known, and it stays as it is.
            why = e.displayText();
        }
        if (!why.empty()) {
            left.push_back(Poco::format("%s cannot be put back: %s", folder.PathOf(entry.name), why));
            logger.warning("CStagedFileSet - Settle - " + left.back());
        } else if (renamed) {
            if (putBack != nullptr)
                ++*putBack;
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: a replacement that did not complete is "
                                        "undone; the stored file is put back",
                                        folder.PathOf(entry.name)));
        }
    }
    try {
        folder.SyncEntries();
    } catch (const Poco::Exception& e) {
        left.push_back(e.displayText());
    }
    return left;
}

bool CSetPlacement::PutBackName(const CRunFolder& folder, const CPendingReplacement::S_Entry& entry,
                                Poco::Logger& logger, std::string& why, bool& renamed)
{
    const std::string kept = KeptName(entry.name);
    if (folder.KindOf(kept) != FolderEntry::Kind::Absent) {
        const S_PutBack put = PutBackKept(folder, entry.name);
        renamed = put.renamed && put.back;
        if (!put.back)
            why = put.why;
        else if (!put.why.empty())
            logger.warning(
                Poco::format("CStagedFileSet - Settle - %s is put back, but %s", folder.PathOf(entry.name), put.why));
        return true;
    }
    if (!entry.written ||
        !(entry.written->WhyNotUnder(folder, entry.name).empty() || IsAddedFileCopied(folder, entry)))
        return false;
    // The set's file is in place, and nothing is kept of what was there before.
    if (entry.replacesStored) {
        why = "its stored file is not kept";
    } else {
        int error = 0;
        if (!folder.TryRemove(entry.name, error))
            why = DataFile::CallFailure("unlink", folder.PathOf(entry.name), error);
    }
    return true;
}

std::vector<CPendingReplacement::S_Entry> CSetPlacement::KeptNamesOf(const std::vector<std::string>& entries,
                                                                     const CStagedFileSet::NameRule& isStoredFileName)
{
    std::vector<CPendingReplacement::S_Entry> names;
    for (const std::string& entry : entries) {
        CPendingReplacement::S_Entry name;
        if (IsKeptName(entry, isStoredFileName, name.name))
            names.push_back(name);
    }
    return names;
}

void CSetPlacement::DropKept(const CRunFolder& folder, const std::vector<CPendingReplacement::S_Entry>& names)
{
    for (const CPendingReplacement::S_Entry& entry : names) {
        int error = 0;
        if (!folder.TryRemove(KeptName(entry.name), error) && error != ENOENT)
            throw Poco::WriteFileException(DataFile::CallFailure("unlink", folder.PathOf(KeptName(entry.name)), error));
    }
}

std::map<std::string, std::string> CSetPlacement::KeptFilesToRead(
    const CRunFolder& folder, const std::vector<CPendingReplacement::S_Entry>& names)
{
    std::map<std::string, std::string> kept;
    for (const CPendingReplacement::S_Entry& entry : names) {
        const std::string keptName = KeptName(entry.name);
        struct stat keptFile {};
        struct stat stored {};
        if (!folder.StatusOf(keptName, keptFile)) {
            // A kept file that may be there would be served from the stored name, which may hold the new file.
            if (errno != ENOENT)
                DataFile::RaiseLookFailure(folder.PathOf(keptName), errno);
            continue;
        }
        if (S_ISREG(keptFile.st_mode) && keptFile.st_nlink == 1 &&
            !(folder.StatusOf(entry.name, stored) && IsSameFile(stored, keptFile)))
            kept[entry.name] = keptName;
    }
    return kept;
}
