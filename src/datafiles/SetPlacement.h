// The renames that put a staged set of files in place of the stored ones (CStagedFileSet::Commit, and Settle
// completing a set after a crash), each checked: a rename cannot be made one with a look at what it renames,
// and another process may swap the staged name for a link between the look and the rename. So each stored
// file that a rename replaces is kept under a name of its own beside it, "<name>.old.tmp" (a second name of the
// same file, or the file itself renamed there where the folder's storage or its owner allows no second name),
// and the name is looked at again once the rename is done: the set is in place when each stored name holds the
// file the run wrote, and alone; else every stored file is put back from what was kept, and a file that the set
// added goes again.
//
// The commit mark stays on disk until the kept files are gone, and while the stored files are put back: a
// process killed meanwhile leaves a mark that tells Settle which names hold the set's files, so that Settle
// completes the set where every name does, and otherwise puts back what was kept. A kept file is put back only
// as what was kept: a regular file with one name, renamed as the entry itself and looked at again after the
// rename. Nothing kept is removed before the set is whole.
#pragma once

#include "PendingReplacement.h"
#include "StagedFileSet.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

class CRunFolder;

class CSetPlacement {
public:
    // Why the entry under a name is not the file the set wrote; empty when it is.
    using WhyNotWritten = std::function<std::string(const std::string& entryName)>;

    // The name under which a stored file is kept while the set is put in place.
    static std::string KeptName(const std::string& name);
    // Whether the entry's name is the kept name of a stored file, which is then given.
    static bool IsKeptName(const std::string& entryName, const CStagedFileSet::NameRule& isStoredFileName,
                           std::string& storedName);

    explicit CSetPlacement(const CRunFolder& folder) : m_folder(folder) {}

    // What a put back of a set came to: whether every stored file it replaced is under its name again, and
    // whether every file it added is gone.
    struct S_SetPutBack {
        bool storedFilesBack = true;
        bool addedFilesGone = true;
    };
    // What a put back of one kept file came to: back when the name holds it again (or still held it), renamed
    // when the put back renamed it there. why says why it is not back; for one that is, what the look after the
    // rename found amiss (it failed, or the file was given another name since), which the caller logs: the rename
    // itself put the file back.
    struct S_PutBack {
        bool back = false;
        bool renamed = false;
        std::string why;
    };

    // Renames the staged file of the name over the stored one, which is kept. Empty when the written file was
    // the staged one before the rename and is the stored one after it; else why not, and the set is to be put
    // back (the name is put back too). A call that fails raises Poco::WriteFileException.
    std::string Place(const std::string& name, const WhyNotWritten& whyNotWritten);
    // Puts back every stored file replaced so far and removes every file the set added. Each failure is logged
    // and the next file put back all the same.
    S_SetPutBack PutBack(Poco::Logger& logger) const;

    // Puts back the stored file kept under the name's kept name; a kept file that is not put back stays. Raises
    // nothing.
    static S_PutBack PutBackKept(const CRunFolder& folder, const std::string& name);
    // Puts back the stored files of the names of a set that a crash left (a mark's, or those kept in a folder
    // without one): each kept file, and a file the set added where the mark shows it. What cannot be put back
    // is told, each with its reason; nothing when the names hold the stored files whole again.
    // putBack, where given, counts the stored files renamed back into place.
    static std::vector<std::string> PutBackSet(const CRunFolder& folder,
                                               const std::vector<CPendingReplacement::S_Entry>& names,
                                               Poco::Logger& logger, int* putBack = nullptr);
    // The names of the folder's entries that are kept stored files, as names of a set without a mark.
    static std::vector<CPendingReplacement::S_Entry> KeptNamesOf(const std::vector<std::string>& entries,
                                                                 const CStagedFileSet::NameRule& isStoredFileName);
    // Removes the kept file of each name, once every file of the set is in place; raises
    // Poco::WriteFileException.
    static void DropKept(const CRunFolder& folder, const std::vector<CPendingReplacement::S_Entry>& names);
    // Of the names, those whose stored file is kept, each with its kept name: where a set cannot be put back
    // (read-only storage), the stored set is read from there. A look at a kept file that fails for another reason
    // than its absence raises it (DataFile::RaiseLookFailure): the stored name may hold the set's file.
    static std::map<std::string, std::string> KeptFilesToRead(const CRunFolder& folder,
                                                              const std::vector<CPendingReplacement::S_Entry>& names);

private:
    // Puts back one name of a set that a crash left (PutBackSet): false where nothing is to be done for it; else
    // why it could not be put back (empty where it was), and whether its kept file was renamed into place. A look
    // that fails raises.
    static bool PutBackName(const CRunFolder& folder, const CPendingReplacement::S_Entry& entry, Poco::Logger& logger,
                            std::string& why, bool& renamed);

    struct Placed {
        std::string name;
        bool kept;  // false: the set added the file
    };

    bool Keep(const std::string& name) const;

    const CRunFolder& m_folder;
    std::vector<Placed> m_placed;
};
