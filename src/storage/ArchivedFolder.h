// What a measurement's folder holds, as the one listing of its entries at the stop saw it, and which of those entries
// the archives hold whole. The folder may be removed only where the archives hold every entry the listing saw, each as
// it was when packed, and nothing else is in it (FolderRemoval::RemoveHeld). An entry that no archive takes (a
// subfolder, a link, a FIFO, a file with more than one name), a file that was no longer one when its archive took it
// up, and an entry whose look failed keep the folder: each is named with the reason.
#pragma once

#include "datafiles/FolderEntry.h"
#include "datafiles/FolderRemoval.h"

#include <memory>
#include <string>
#include <vector>

namespace Poco {
class Exception;
}

class CArchivedFolder {
public:
    CArchivedFolder() = default;
    CArchivedFolder(const CArchivedFolder&) = delete;
    CArchivedFolder& operator=(const CArchivedFolder&) = delete;

    // The folder's entries are listed: Seen follows for each of them.
    void Listed() { m_listed = true; }
    // The listing's look at an entry of the folder, path naming it. A regular file is one for the archives to hold;
    // anything else is not, and an entry that could not be examined is not either: its failure is kept (FailedLook).
    void Seen(const std::string& name, const FolderEntry::Look& look, const std::string& path);
    // An archive packed the entry's file, as the open file it read was then.
    void Packed(const std::string& name, const FolderEntry::Identity& identity);
    // An archive passed over the listed file, for the reason given ("has 2 names"). A name the listing did not see
    // is no entry of the folder's and is not recorded.
    void PassedOver(const std::string& name, const std::string& why);

    // The entries no archive packed, each as "'<name>' <why>", in listing order.
    std::vector<std::string> NotPacked() const;
    // Why the folder must stay: the entries not packed, and those packed that the listing did not see whole or that
    // changed between two archives; empty where the archives hold every entry, or the folder's entries were never
    // listed ("its entries were not listed").
    std::vector<std::string> Unheld() const;
    // The files the archives hold, each with its identity as packed.
    std::vector<FolderRemoval::S_HeldFile> Held() const;
    // The listing's first look that failed (Poco::ReadFileException naming the entry and the cause); null where none.
    const Poco::Exception* FailedLook() const { return m_failedLook.get(); }
    void Clear();

private:
    struct S_Entry {
        std::string name;
        // Why the entry is not held whatever an archive does with it; empty for a file the listing saw.
        std::string unseen;
        // Why an archive did not take it, or took it as two different files.
        std::string passedOver;
        bool packed = false;
        FolderEntry::Identity identity;
    };

    S_Entry* Find(const std::string& name);
    static std::string Named(const S_Entry& entry, const std::string& why);

    bool m_listed = false;
    std::vector<S_Entry> m_entries;
    std::unique_ptr<Poco::Exception> m_failedLook;
};
