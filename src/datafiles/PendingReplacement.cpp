#include "PendingReplacement.h"

#include "FolderEntry.h"
#include "RunFolder.h"
#include "StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace {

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

}  // namespace

CPendingReplacement CPendingReplacement::Read(const CRunFolder& folder, const NameRule& isStoredFileName)
{
    const std::string mark = folder.PathOf(CStagedFileSet::kCommitMarkName);
    const FolderEntry::Kind kind = folder.KindOf(CStagedFileSet::kCommitMarkName);
    if (kind == FolderEntry::Kind::Absent)
        return CPendingReplacement();
    if (kind != FolderEntry::Kind::RegularFile)
        return Damaged(Poco::format("%s is %s, not the list of a replacement", mark, FolderEntry::Describe(kind)));
    CPendingReplacement pending;
    if (pending.ReadNames(folder, isStoredFileName) && pending.FindStillStaged(folder))
        pending.m_state = State::Whole;
    return pending;
}

CPendingReplacement CPendingReplacement::Damaged(const std::string& damage)
{
    CPendingReplacement pending;
    pending.m_state = State::Damaged;
    pending.m_damage = damage;
    return pending;
}

bool CPendingReplacement::ReadNames(const CRunFolder& folder, const NameRule& isStoredFileName)
{
    const std::string mark = folder.PathOf(CStagedFileSet::kCommitMarkName);
    std::string content;
    std::string failure;
    if (!ReadWhole(folder, CStagedFileSet::kCommitMarkName, content, failure)) {
        *this = Damaged(Poco::format("%s cannot be read: %s", mark, failure));
        return false;
    }
    if (content.empty() || content.back() != '\n') {
        const std::string cut = content.empty() ? "it names no file" : "its last name has no line end";
        *this = Damaged(Poco::format("%s is cut short: %s", mark, cut));
        return false;
    }
    for (std::string::size_type begin = 0; begin < content.size();) {
        const std::string::size_type end = content.find('\n', begin);
        const std::string name = content.substr(begin, end - begin);
        if (!FolderEntry::IsPlainName(name) || !isStoredFileName(name)) {
            *this = Damaged(
                Poco::format("%s names '%s', which is no file of the folder that a rewrite stages", mark, name));
            return false;
        }
        m_names.push_back(name);
        begin = end + 1;
    }
    return true;
}

bool CPendingReplacement::FindStillStaged(const CRunFolder& folder)
{
    for (const std::string& name : m_names) {
        const std::string staged = folder.PathOf(CStagedFileSet::StagedName(name));
        const FolderEntry::Kind kind = folder.KindOf(CStagedFileSet::StagedName(name));
        const std::string stored = folder.PathOf(name);
        const FolderEntry::Kind storedKind = folder.KindOf(name);
        if (kind == FolderEntry::Kind::RegularFile && storedKind == FolderEntry::Kind::Directory) {
            // No rename puts a file over a directory: the set could be completed only in part.
            *this = Damaged(Poco::format("%s, named by %s, is %s", stored, std::string(CStagedFileSet::kCommitMarkName),
                                         FolderEntry::Describe(storedKind)));
            return false;
        }
        if (kind == FolderEntry::Kind::RegularFile) {
            m_stillStaged.insert(name);
        } else if (kind != FolderEntry::Kind::Absent) {
            // An absent one was renamed over its stored file before the run ended; anything but a regular
            // file was never staged by a run.
            *this = Damaged(Poco::format("%s, named by %s, is %s", staged,
                                         std::string(CStagedFileSet::kCommitMarkName), FolderEntry::Describe(kind)));
            return false;
        }
    }
    return true;
}
