// What the commit mark "replace.pending" of a measurement folder says about the replacement of its stored
// files, read without writing anything. A commit writes the mark only once every staged file is on disk, and
// always with at least one name, each ended by '\n'; the names are files the folder stores. Anything else
// (no regular file, an empty mark, one cut short or naming another file, a named staged file that is no
// regular file) is a damaged set whose names cannot be trusted. The folder is read through its open
// descriptor (CRunFolder), the entries themselves, never through a link.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

class CRunFolder;

class CPendingReplacement {
public:
    enum class State { None, Whole, Damaged };
    using NameRule = std::function<bool(const std::string&)>;

    // Reads the mark of the folder; isStoredFileName tells the names of files a folder stores.
    static CPendingReplacement Read(const CRunFolder& folder, const NameRule& isStoredFileName);

    State GetState() const { return m_state; }
    // The names whose staged file is still there, not yet renamed over the stored one (Whole).
    const std::set<std::string>& GetNamesStillStaged() const { return m_stillStaged; }
    // What is damaged, naming the entry (Damaged).
    const std::string& GetDamage() const { return m_damage; }

private:
    static CPendingReplacement Damaged(const std::string& damage);
    bool ReadNames(const CRunFolder& folder, const NameRule& isStoredFileName);
    bool FindStillStaged(const CRunFolder& folder);

    State m_state = State::None;
    std::vector<std::string> m_names;
    std::set<std::string> m_stillStaged;
    std::string m_damage;
};
