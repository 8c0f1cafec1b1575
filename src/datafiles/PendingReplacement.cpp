#include "PendingReplacement.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "RunFolder.h"
#include "SetPlacement.h"
#include "StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const kReplacesStored = "stored";
const char* const kAddsNew = "new";

// The whole content of the mark, read without blocking on it; false with the reason. (The caller looked at the
// entry first, and a link is not followed: a link there is no mark.)
bool ReadWhole(const CRunFolder& folder, const std::string& name, std::string& content, std::string& failure)
{
    try {
        content = folder.ReadWhole(name);
        return true;
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
        return false;
    }
}

// A line of the mark: "<name>\t<identity>\t<stored|new>", or a name alone (the last version's mark). Empty
// when it is one of them; else why not, naming what does not read (a number too large for its field, a kind
// that is neither).
std::string ReadEntry(const std::string& line, CPendingReplacement::S_Entry& entry)
{
    entry = CPendingReplacement::S_Entry();
    entry.name = line;
    const std::string::size_type identityTab = line.find('\t');
    if (identityTab == std::string::npos)
        return "";
    entry.name = line.substr(0, identityTab);
    const std::string::size_type kindTab = line.find('\t', identityTab + 1);
    if (kindTab == std::string::npos || line.find('\t', kindTab + 1) != std::string::npos)
        return Poco::format("its line of '%s' is not a name, what was written and a kind, each after a tab",
                            entry.name);
    const std::string kind = line.substr(kindTab + 1);
    if (kind != kReplacesStored && kind != kAddsNew)
        return Poco::format("its line of '%s' ends in '%s', which is no kind of a replacement", entry.name, kind);
    S_SetFileIdentity identity;
    const std::string why =
        S_SetFileIdentity::WhyNotParsed(line.substr(identityTab + 1, kindTab - identityTab - 1), identity);
    if (!why.empty())
        return Poco::format("its line of '%s' tells what was written amiss: %s", entry.name, why);
    entry.written = identity;
    entry.replacesStored = kind == kReplacesStored;
    return "";
}

}  // namespace

std::string CPendingReplacement::LineOf(const S_Entry& entry)
{
    if (!entry.written)
        return entry.name + '\n';
    return entry.name + '\t' + entry.written->Text() + '\t' + (entry.replacesStored ? kReplacesStored : kAddsNew) +
           '\n';
}

CPendingReplacement CPendingReplacement::Read(const CRunFolder& folder, const NameRule& isStoredFileName)
{
    const std::string mark = folder.PathOf(CStagedFileSet::kCommitMarkName);
    const FolderEntry::Look look = folder.LookAt(CStagedFileSet::kCommitMarkName);
    const FolderEntry::Kind kind = look.kind;
    // Whether every name was placed decides whether the kept files go or come back: a look at either mark that
    // leaves it unknown ends the read, and nothing is decided on a guess. Only a mark that cannot be examined
    // where no set was marked placed is a mark that cannot be read: no kept file goes before that mark is made.
    const bool placed = DataFile::SeenKind(folder.LookAt(CStagedFileSet::kPlacedMarkName),
                                           folder.PathOf(CStagedFileSet::kPlacedMarkName)) != FolderEntry::Kind::Absent;
    if (placed && kind == FolderEntry::Kind::Unexaminable)
        DataFile::RaiseLookFailure(mark, look.error);
    if (kind == FolderEntry::Kind::Absent) {
        CPendingReplacement pending;
        if (placed)
            pending.m_state = State::Placed;
        return pending;
    }
    // A commit renames its one mark: the two of them were never left by a run.
    if (placed)
        return Damaged(Poco::format("%s and %s are both there", mark,
                                    folder.PathOf(CStagedFileSet::kPlacedMarkName)));
    if (kind != FolderEntry::Kind::RegularFile)
        return Unread(Poco::format("%s is %s, not the list of a replacement", mark, FolderEntry::Describe(look)));
    CPendingReplacement pending;
    if (pending.ReadEntries(folder, isStoredFileName))
        pending.FindWhereEachIs(folder);
    return pending;
}

CPendingReplacement CPendingReplacement::Damaged(const std::string& damage)
{
    CPendingReplacement pending;
    pending.SetDamaged(damage);
    return pending;
}

CPendingReplacement CPendingReplacement::Unread(const std::string& cause)
{
    CPendingReplacement pending = Damaged(cause);
    pending.m_markUnread = true;
    return pending;
}

void CPendingReplacement::SetDamaged(const std::string& damage)
{
    // The names read stay: the stored files placed before the crash are put back by them.
    m_state = State::Damaged;
    m_damage = damage;
    m_stillStaged.clear();
}

bool CPendingReplacement::ReadEntries(const CRunFolder& folder, const NameRule& isStoredFileName)
{
    const std::string mark = folder.PathOf(CStagedFileSet::kCommitMarkName);
    std::string content;
    std::string failure;
    if (!ReadWhole(folder, CStagedFileSet::kCommitMarkName, content, failure)) {
        *this = Unread(Poco::format("%s cannot be read: %s", mark, failure));
        return false;
    }
    if (content.empty() || content.back() != '\n') {
        const std::string cut = content.empty() ? "it names no file" : "its last name has no line end";
        *this = Damaged(Poco::format("%s is cut short: %s", mark, cut));
        return false;
    }
    for (std::string::size_type begin = 0; begin < content.size();) {
        const std::string::size_type end = content.find('\n', begin);
        S_Entry entry;
        const std::string unread = ReadEntry(content.substr(begin, end - begin), entry);
        if (!unread.empty()) {
            *this = Damaged(Poco::format("%s is damaged: %s", mark, unread));
            return false;
        }
        if (!FolderEntry::IsPlainName(entry.name) || !isStoredFileName(entry.name)) {
            *this = Damaged(Poco::format("%s names '%s', which is no file of the folder that a rewrite stages", mark,
                                         entry.name));
            return false;
        }
        m_entries.push_back(entry);
        begin = end + 1;
    }
    return true;
}

void CPendingReplacement::FindWhereEachIs(const CRunFolder& folder)
{
    m_state = State::Whole;
    std::string notShown;
    // Of a mark of the last version: the names whose staged file is gone and whose stored file is not kept, and
    // the position of the last name whose stored file is.
    std::vector<std::size_t> goneUnkept;
    std::size_t lastKept = 0;
    bool anyKept = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        bool stillStaged = false;
        bool unshown = false;
        const std::string why = WhereIs(folder, m_entries[i], stillStaged, unshown);
        if (m_state == State::Damaged)
            return;
        if (stillStaged)
            m_stillStaged.insert(m_entries[i].name);
        if (!m_entries[i].written && folder.HoldsLoneRegularFile(CSetPlacement::KeptName(m_entries[i].name))) {
            lastKept = i;
            anyKept = true;
        }
        if (unshown)
            goneUnkept.push_back(i);
        if (!why.empty() && notShown.empty())
            notShown = why;
    }
    // The last version placed the names in the mark's order, keeping each stored file just before its rename,
    // and removed the kept files, in that order too, only once every name was placed: a name without a kept file
    // was placed where a later name's stored file is kept, or where nothing is staged or kept any longer.
    for (const std::size_t i : goneUnkept) {
        const bool placed = anyKept ? i < lastKept : m_stillStaged.empty();
        if (!placed && notShown.empty())
            notShown = Poco::format("%s is gone and nothing shows that it was renamed into place",
                                    folder.PathOf(CStagedFileSet::StagedName(m_entries[i].name)));
    }
    if (!notShown.empty()) {
        m_state = State::NotWhole;
        m_damage = notShown;
        m_stillStaged.clear();
    }
}

std::string CPendingReplacement::WhereIs(const CRunFolder& folder, const S_Entry& entry, bool& stillStaged,
                                         bool& placedUnshown)
{
    const std::string stagedName = CStagedFileSet::StagedName(entry.name);
    const std::string staged = folder.PathOf(stagedName);
    // An entry whose look fails is neither shown nor damaged: the read ends, told, and nothing is settled by it.
    const FolderEntry::Kind kind = DataFile::SeenKind(folder.LookAt(stagedName), staged);
    const std::string stored = folder.PathOf(entry.name);
    const std::string markName = CStagedFileSet::kCommitMarkName;
    if (kind == FolderEntry::Kind::RegularFile) {
        const FolderEntry::Kind storedKind = DataFile::SeenKind(folder.LookAt(entry.name), stored);
        if (storedKind == FolderEntry::Kind::Directory) {
            // No rename puts a file over a directory: the set could be completed only in part.
            SetDamaged(Poco::format("%s, named by %s, is %s", stored, markName, FolderEntry::Describe(storedKind)));
            return "";
        }
        const std::string why = entry.written ? entry.written->WhyNotUnder(folder, stagedName)
                                : folder.HoldsLoneRegularFile(stagedName) ? ""
                                                                        : std::string("it has more than one name");
        if (!why.empty())
            return Poco::format("%s is not the file the replay wrote: %s", staged, why);
        stillStaged = true;
        return "";
    }
    if (kind != FolderEntry::Kind::Absent) {
        // Anything but a regular file was never staged by a run.
        SetDamaged(Poco::format("%s, named by %s, is %s", staged, markName, FolderEntry::Describe(kind)));
        return "";
    }
    if (!entry.written) {
        placedUnshown = !folder.HoldsLoneRegularFile(CSetPlacement::KeptName(entry.name));
        return "";
    }
    const std::string why = entry.written->WhyNotUnder(folder, entry.name);
    if (!why.empty())
        return Poco::format("%s is gone, and %s is not the file the replay wrote there: %s", staged, stored, why);
    return "";
}
