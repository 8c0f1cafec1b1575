#include "PendingReplacement.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "StagedFileSet.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace {

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The whole content of the file, read without blocking on it; false with the reason. (The caller looked at the
// entry first: a link there is no mark.)
bool ReadWhole(const std::string& path, std::string& content, std::string& failure)
{
    try {
        content = DataFile::ReadWhole(path);
        return true;
    } catch (const Poco::Exception& e) {
        failure = e.displayText();
        return false;
    }
}

}  // namespace

CPendingReplacement CPendingReplacement::Read(const std::string& folder, const NameRule& isStoredFileName)
{
    const std::string mark = CStagedFileSet::StoredPath(folder, CStagedFileSet::kCommitMarkName);
    const FolderEntry::Kind kind = FolderEntry::KindOf(mark);
    if (kind == FolderEntry::Kind::Absent)
        return CPendingReplacement();
    if (kind != FolderEntry::Kind::RegularFile)
        return Damaged(Poco::format("%s is %s, not the list of a replacement", mark, FolderEntry::Describe(kind)));
    CPendingReplacement pending;
    if (pending.ReadNames(mark, isStoredFileName) && pending.FindStillStaged(folder))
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

bool CPendingReplacement::ReadNames(const std::string& mark, const NameRule& isStoredFileName)
{
    std::string content;
    std::string failure;
    if (!ReadWhole(mark, content, failure)) {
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
        if (!IsPlainFileName(name) || !isStoredFileName(name)) {
            *this = Damaged(
                Poco::format("%s names '%s', which is no file of the folder that a rewrite stages", mark, name));
            return false;
        }
        m_names.push_back(name);
        begin = end + 1;
    }
    return true;
}

bool CPendingReplacement::FindStillStaged(const std::string& folder)
{
    for (const std::string& name : m_names) {
        const std::string staged = CStagedFileSet::StagedPath(folder, name);
        const FolderEntry::Kind kind = FolderEntry::KindOf(staged);
        const std::string stored = CStagedFileSet::StoredPath(folder, name);
        const FolderEntry::Kind storedKind = FolderEntry::KindOf(stored);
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
