// Where the files of a stored measurement folder are read from, as settling the folder found it. A folder
// that was settled, or had nothing to settle, is read as it is. One whose interrupted replacement cannot be
// completed (read-only storage, a damaged staged set) is read with the set of files it holds whole, without
// writing anything: the new set where the replacement's mark is whole (each named file from its staged
// "<name>.tmp" while that is still there, else from the stored file, which is then the new one already), the
// old set otherwise (each stored file from where it is kept, "<name>.old.tmp", while a set placed before a
// crash could not be put back, else as stored).
//
// The folder reached and held open (ReadThrough) is where its files are read from: each file is opened by its
// name in that folder, never by a path, so that data/ or the folder swapped meanwhile for a look-alike
// elsewhere leads no read there. Files of any other folder are read by their paths.
#pragma once

#include "FileDescriptor.h"

#include <map>
#include <memory>
#include <string>

class CRunFolder;

class CStoredFolderView {
public:
    enum class Set { AsStored, Old, New };

    // Every file of every folder read as it is stored.
    CStoredFolderView() = default;
    // A folder that could not be settled, for the reason given; readFrom: the entry of the folder that each
    // stored file is read from where that is not its own name. What to do is what the operator must do to
    // settle it (a damaged staged set), empty where a later open settles it (read-only storage).
    static CStoredFolderView Unsettled(const std::string& folder, Set set, std::map<std::string, std::string> readFrom,
                                       const std::string& reason, const std::string& wayOut = "");
    // A folder whose interrupted replacement the settle just completed (New) or undid (Old): its files are read
    // as they are stored now, and done tells what the settle changed.
    static CStoredFolderView Settled(Set set, const std::string& done);

    // From now on the files of the folder reached are read through it, until LetGoOfFolder.
    void ReadThrough(std::shared_ptr<const CRunFolder> reached) { m_reached = std::move(reached); }
    // Closes the folder held, once nothing of it is read any longer (its disk may go).
    void LetGoOfFolder() { m_reached.reset(); }

    // The path to read for the stored file of this name in the folder: the entry this view reads it from (its
    // staged or its kept file), else the stored file. It names the file in messages.
    std::string PathToRead(const std::string& folder, const std::string& fileName) const;
    // The file PathToRead names, opened to read: by its name in the folder held where the folder is that one
    // (DataFile::OpenStoredToReadIn), else by its path (DataFile::OpenToRead); failures name the path.
    CFileDescriptor OpenToRead(const std::string& folder, const std::string& fileName) const;
    // The whole content of the file OpenToRead opens.
    std::string ReadWhole(const std::string& folder, const std::string& fileName) const;

    bool IsSettled() const { return m_reason.empty(); }
    // Why the folder could not be settled; empty when it was.
    const std::string& GetUnsettledReason() const { return m_reason; }
    // The set of files read: AsStored where the settle found nothing to do.
    Set GetSet() const { return m_set; }
    // What the settle changed in the folder; empty when nothing.
    const std::string& GetSettleDone() const { return m_done; }
    // What the operator must do to settle a folder that no open settles; empty for any other folder.
    const std::string& GetWayOut() const { return m_wayOut; }

private:
    // The entry of the folder (spelt as a directory) that the file of this name is read from.
    std::string EntryToRead(const std::string& directory, const std::string& fileName) const;

    std::shared_ptr<const CRunFolder> m_reached;
    std::string m_folder;
    Set m_set = Set::AsStored;
    std::map<std::string, std::string> m_readFrom;
    std::string m_reason;
    std::string m_done;
    std::string m_wayOut;
};
