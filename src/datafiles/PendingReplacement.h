// What the commit mark "replace.pending" of a measurement folder says about the replacement of its stored
// files, read without writing anything. A commit writes the mark only once every staged file is on disk, and
// always with at least one line, each ended by '\n': the name of a file the folder stores, a tab, and what
// the set wrote under it (S_SetFileIdentity) and whether a stored file was there to replace ("stored" or
// "new"). A mark of the last version holds the names alone; it is read as well.
//
// The set can be completed (Whole) only where every name is shown placed (its staged file gone and the stored
// name holding the file the set wrote) or still staged as the file the set wrote; a name shown neither (its
// staged file removed or swapped since) makes the set one to put back (NotWhole). For a name without its
// identity, a regular staged file of one name is still staged, and a gone one was placed where its stored file
// is kept beside it ("<name>.old.tmp", kept only just before the rename), where a later name's is (the names
// are placed in the mark's order), or where nothing is staged or kept any longer (the last version removed the
// kept files only once every file was placed).
//
// Once every name is placed, the commit renames the mark "replace.placed" before the kept files go: from then on
// the set is complete whatever the mark holds, and a mark under both names is damage.
//
// Anything else (no regular file, an empty mark, one cut short or naming another file, a named staged file that
// is no regular file, a stored name a directory took) is a damaged set: nothing of it is completed, and the
// stored files placed before the crash are put back. The folder is read through its open descriptor
// (CRunFolder), the entries themselves, never through a link.
//
// A look at an entry that fails for another reason than its absence (a disk that fails) says nothing of the set:
// Read raises it (Poco::ReadFileException naming the entry and the system's reason) rather than take the entry
// for damage or for one that is not there, and nothing is settled by it. A commit mark that cannot be examined,
// where nothing is marked placed, is a mark that cannot be read (IsMarkUnread): its kept files are all there.
#pragma once

#include "SetFileIdentity.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRunFolder;

class CPendingReplacement {
public:
    // Placed: the mark took the name that says every name holds the set's file (only the kept files and the
    // mark are left to go); its content is not read.
    enum class State { None, Whole, NotWhole, Damaged, Placed };
    using NameRule = std::function<bool(const std::string&)>;

    // One name of the set.
    struct S_Entry {
        std::string name;
        // What the set wrote under it; none in a mark of the last version.
        std::optional<S_SetFileIdentity> written;
        // Whether a stored file was under the name when the mark was written (so in a mark of the last version).
        bool replacesStored = true;
    };

    // A mark's line for the entry, ended by '\n'.
    static std::string LineOf(const S_Entry& entry);
    // Reads the mark of the folder; isStoredFileName tells the names of files a folder stores.
    static CPendingReplacement Read(const CRunFolder& folder, const NameRule& isStoredFileName);

    State GetState() const { return m_state; }
    // The names of the mark, each as recorded; empty where the mark itself cannot be read.
    const std::vector<S_Entry>& GetEntries() const { return m_entries; }
    // The names whose staged file is still there, not yet renamed over the stored one (Whole).
    const std::set<std::string>& GetNamesStillStaged() const { return m_stillStaged; }
    // What is damaged, naming the entry (Damaged), or which name is shown neither placed nor staged (NotWhole).
    const std::string& GetDamage() const { return m_damage; }
    // Whether the mark itself could not be read (its bytes are not known to be wrong: a disk that fails, a
    // directory or another entry under its name).
    bool IsMarkUnread() const { return m_markUnread; }

private:
    static CPendingReplacement Damaged(const std::string& damage);
    // A mark that cannot be read: no open settles the set, as for a damaged one.
    static CPendingReplacement Unread(const std::string& cause);
    void SetDamaged(const std::string& damage);
    bool ReadEntries(const CRunFolder& folder, const NameRule& isStoredFileName);
    void FindWhereEachIs(const CRunFolder& folder);
    // Where one name is: "" when still staged or placed (stillStaged tells which); else why neither.
    std::string WhereIs(const CRunFolder& folder, const S_Entry& entry, bool& stillStaged, bool& placedUnshown);

    State m_state = State::None;
    std::vector<S_Entry> m_entries;
    std::set<std::string> m_stillStaged;
    std::string m_damage;
    bool m_markUnread = false;
};
