// The renames that put a staged set of files in place of the stored ones (CStagedFileSet::Commit), each
// checked: a rename cannot be made one with a look at what it renames, and another process may swap the staged
// name for a link between the look and the rename. So each stored file that a rename replaces is kept under a
// name of its own beside it, "<name>.old.tmp" (a second name of the same file, or the file itself renamed
// there where the folder's storage or its owner allows no second name), and the name is looked at again once
// the rename is done: the set is in place when each stored name holds the file the run wrote, and alone; else
// every stored file is put back from what was kept, and a file that the set added goes again.
//
// The commit mark stays on disk until the kept files are gone: a process killed meanwhile leaves a mark whose
// set Settle completes, and the kept files are then stale. A put back removes the mark first: a process killed
// during it leaves kept files and no mark, and Settle puts them back (PutBackLeftKept).
#pragma once

#include "StagedFileSet.h"

#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CRunFolder;
class CWrittenFile;

class CSetPlacement {
public:
    // The name under which a stored file is kept while the set is put in place.
    static std::string KeptName(const std::string& name);
    // Whether the entry's name is the kept name of a stored file, which is then given.
    static bool IsKeptName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName,
                           std::string& storedName);

    explicit CSetPlacement(const CRunFolder& folder) : m_folder(folder) {}

    // Renames the staged file of the name over the stored one, which is kept. Empty when the written file was
    // the staged one before the rename and is the stored one after it; else why not, and the set is to be put
    // back (the name is put back too). A call that fails raises Poco::WriteFileException.
    std::string Place(const std::string& name, const CWrittenFile& written);
    // Removes the kept files, once every file of the set is in place; raises Poco::WriteFileException.
    void DropKept() const;
    // Puts back every stored file replaced so far and removes every file the set added (the mark must be gone
    // first). Each failure is logged and the next file put back all the same; false when any failed.
    bool PutBack(Poco::Logger& logger) const;

    // In a folder without a commit mark, puts back each stored file that a put back which was stopped kept, of
    // the folder's entries: a regular file with no other name; any other entry under a kept name is left to be
    // removed as stale.
    static void PutBackLeftKept(const CRunFolder& folder, const std::vector<std::string>& entries,
                                const CStagedFileSet::NameRule& isStoredFileName, Poco::Logger& logger);

private:
    struct Placed {
        std::string name;
        bool kept;  // false: the set added the file
    };

    bool Keep(const std::string& name) const;

    const CRunFolder& m_folder;
    std::vector<Placed> m_placed;
};
