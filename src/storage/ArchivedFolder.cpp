/*
 * Keeps one entry for each name the folder listing reports and works out, from what the archives
 * then report, which files they hold whole. Seen appends entries, while Packed and PassedOver only
 * mark entries already there, so a report that comes before its entry is dropped. NotPacked,
 * Unheld and Held read those marks without changing them.
 */
#include "ArchivedFolder.h"

#include "datafiles/DataFile.h"

#include <Poco/Exception.h>

void CArchivedFolder::Seen(const std::string& name, const FolderEntry::Look& look, const std::string& path)
{
    S_Entry entry;
    entry.name = name;
    try {
        const FolderEntry::Kind kind = DataFile::SeenKind(look, path);
        if (kind != FolderEntry::Kind::RegularFile)
            entry.unseen = "is " + FolderEntry::Describe(kind);
    } catch (const Poco::Exception& failure) {
        entry.unseen = "could not be examined (" + failure.message() + ")";
        // Only the first failure is kept, as a clone, because the caught exception ends with this
        // handler. The entry is still added below, so it keeps the folder.
        if (m_failedLook == nullptr)
            m_failedLook.reset(failure.clone());
    }
    m_entries.push_back(entry);
}

void CArchivedFolder::Packed(const std::string& name, const FolderEntry::Identity& identity)
{
    S_Entry* entry = Find(name);
    if (entry == nullptr)
        return;
    // Two archives that took up the file at different moments may hold two different files.
    if (entry->packed && entry->identity != identity)
        entry->passedOver = "changed between two archives that packed it";
    entry->packed = true;
    // The latest identity replaces the earlier one, but the reason set above stays: files A, B, B
    // packed in turn leave B here, and the entry is still not held.
    entry->identity = identity;
}

void CArchivedFolder::PassedOver(const std::string& name, const std::string& why)
{
    if (S_Entry* entry = Find(name))
        entry->passedOver = why;
}

std::vector<std::string> CArchivedFolder::NotPacked() const
{
    std::vector<std::string> notPacked;
    for (const S_Entry& entry : m_entries)
        if (!entry.packed)
            notPacked.push_back(Named(entry, !entry.unseen.empty()       ? entry.unseen
                                             : !entry.passedOver.empty() ? entry.passedOver
                                                                         : "is in no archive"));
    return notPacked;
}

std::vector<std::string> CArchivedFolder::Unheld() const
{
    if (!m_listed)
        return {"its entries were not listed"};
    // These entries are all unpacked and the loop adds only packed ones, so no entry is named
    // twice.
    std::vector<std::string> unheld = NotPacked();
    for (const S_Entry& entry : m_entries)
        if (entry.packed && !(entry.unseen.empty() && entry.passedOver.empty()))
            unheld.push_back(Named(entry, !entry.unseen.empty() ? entry.unseen : entry.passedOver));
    return unheld;
}

std::vector<FolderRemoval::S_HeldFile> CArchivedFolder::Held() const
{
    std::vector<FolderRemoval::S_HeldFile> held;
    // The exact opposite of the conditions in Unheld: once the folder is listed, an entry is in
    // one result or the other.
    for (const S_Entry& entry : m_entries)
        if (entry.packed && entry.unseen.empty() && entry.passedOver.empty())
            held.push_back({entry.name, entry.identity});
    return held;
}

void CArchivedFolder::Clear()
{
    m_listed = false;
    m_entries.clear();
    m_failedLook.reset();
}

// The pointer is good only until m_entries next grows or is cleared.
CArchivedFolder::S_Entry* CArchivedFolder::Find(const std::string& name)
{
    for (S_Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::string CArchivedFolder::Named(const S_Entry& entry, const std::string& why)
{
    return "'" + entry.name + "' " + why;
}
