#include "SetPlacement.h"

#include "DataFile.h"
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

bool IsAloneAndRegular(const CRunFolder& folder, const std::string& name)
{
    struct stat entry {};
    return ::fstatat(folder.Folder().Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(entry.st_mode) && entry.st_nlink == 1;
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

std::string CSetPlacement::Place(const std::string& name, const CWrittenFile& written)
{
    const std::string staged = CStagedFileSet::StagedName(name);
    std::string why = written.WhyNotUnder(m_folder, staged);
    if (!why.empty())
        return Poco::format("%s is not the file the replay wrote: %s", m_folder.PathOf(staged), why);
    m_placed.push_back({name, Keep(name)});
    m_folder.RenameOver(staged, name);
    why = written.WhyNotUnder(m_folder, name);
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

void CSetPlacement::DropKept() const
{
    for (const Placed& placed : m_placed)
        if (placed.kept)
            m_folder.Remove(KeptName(placed.name));
}

bool CSetPlacement::PutBack(Poco::Logger& logger) const
{
    bool whole = true;
    for (auto placed = m_placed.rbegin(); placed != m_placed.rend(); ++placed) {
        try {
            if (placed->kept)
                m_folder.RenameOver(KeptName(placed->name), placed->name);
            else
                m_folder.Remove(placed->name);
        } catch (const Poco::Exception& e) {
            whole = false;
            logger.error(Poco::format("CSetPlacement - PutBack - %s cannot be put back: %s",
                                      m_folder.PathOf(placed->name), e.displayText()));
        }
    }
    try {
        m_folder.SyncEntries();
    } catch (const Poco::Exception& e) {
        logger.warning(Poco::format("CSetPlacement - PutBack - %s", e.displayText()));
    }
    return whole;
}

void CSetPlacement::PutBackLeftKept(const CRunFolder& folder, const std::vector<std::string>& entries,
                                    const CStagedFileSet::NameRule& isStoredFileName, Poco::Logger& logger)
{
    for (const std::string& entry : entries) {
        std::string stored;
        if (!IsKeptName(entry, isStoredFileName, stored) || !IsAloneAndRegular(folder, entry))
            continue;
        try {
            folder.RenameOver(entry, stored);
            logger.warning(Poco::format("CStagedFileSet - Settle - %s: a replacement was being undone when its run "
                                        "stopped; the stored file is put back",
                                        folder.PathOf(stored)));
        } catch (const Poco::Exception& e) {
            logger.warning(Poco::format("CStagedFileSet - Settle - %s cannot be put back: %s", folder.PathOf(stored),
                                        e.displayText()));
        }
    }
}
