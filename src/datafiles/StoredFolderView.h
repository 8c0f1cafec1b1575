// Where the files of a stored measurement folder are read from, as settling the folder found it. A folder
// that was settled, or had nothing to settle, is read as it is. One whose interrupted replacement cannot be
// completed (read-only storage, a damaged staged set) is read with the set of files it holds whole, without
// writing anything: the new set where the replacement's mark is whole (each named file from its staged
// "<name>.tmp" while that is still there, else from the stored file, which is then the new one already), the
// old set, as stored, otherwise.
#pragma once

#include <set>
#include <string>

class CStoredFolderView {
public:
    enum class Set { AsStored, Old, New };

    // Every file of every folder read as it is stored.
    CStoredFolderView() = default;
    // A folder that could not be settled, for the reason given.
    static CStoredFolderView Unsettled(const std::string& folder, Set set, std::set<std::string> namesReadStaged,
                                       const std::string& reason);

    // The path to read for the stored file of this name in the folder: its staged file where this view reads
    // the folder's new set from there, else the stored file.
    std::string PathToRead(const std::string& folder, const std::string& fileName) const;

    bool IsSettled() const { return m_reason.empty(); }
    // Why the folder could not be settled; empty when it was.
    const std::string& GetUnsettledReason() const { return m_reason; }
    Set GetSet() const { return m_set; }

private:
    std::string m_folder;
    Set m_set = Set::AsStored;
    std::set<std::string> m_namesReadStaged;
    std::string m_reason;
};
