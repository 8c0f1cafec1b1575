// The files that a rewrite of a stored measurement (a replay) writes beside the stored ones, and their
// replacement of the stored files as one set. Every staged file is "<name>.tmp" in the measurement folder.
//
// The set lives in the stored folder that the replay reached when it started and holds open (Hold): every
// staged file is created, written, handed to the disk and renamed, and the commit mark written and removed,
// through that open folder, by its names in it, never by a path. A measurement folder or data/ swapped for a
// link to a look-alike elsewhere while the replay runs changes nothing of where the set is written: nothing
// outside the data folder is written, replaced or removed.
//
// Commit makes every staged file durable, then writes (durably) the list of their names as the commit mark
// "replace.pending", each with what was written under it (CPendingReplacement), then renames each staged file
// over its stored one, keeping the stored one until all are in place (CSetPlacement), then renames the mark
// "replace.placed" (every name holds the set's file; the stored set is gone once a kept file goes), removes the
// kept files and the mark. A
// process killed at any moment so leaves the stored set whole (no mark: the staged files are stale), or a mark
// whose set Settle completes where every name is shown placed or still staged as the file written, and puts
// back from what was kept otherwise (a staged file removed or swapped since); Settle runs before anything of a
// stored folder is read. While files are staged the
// folder is locked (flock), so that a core settling the folder never takes the files of a rewrite that
// another process is running on it for stale ones.
//
// What is put in place is only what the run wrote: each staged file is held open from its making through the
// descriptor it was written by (CWrittenFile), and its name must hold that file, with no other name, when the
// commit hands it to the disk, before its rename and after it (CSetPlacement keeps the stored file it replaces
// until the whole set is in place). A staged file swapped for a link or another file fails the commit, and
// every stored file stays as it was or is put back.
//
// Settling touches only the names a staging makes: "<name>.tmp" of the files a folder stores, the mark's own
// "replace.pending.tmp", "replace.placed" and the stored files kept while a set is put in place
// ("<name>.old.tmp"); a user's other files stay. A folder that cannot be settled (read-only storage, a damaged
// staged set) is left as it is, and Settle tells which set of files it holds whole, and, for a damaged set,
// what the operator does to settle it: nothing of a damaged set shows whether a change would make it whole. Settle too works through a folder reached and held open.
// Renames and removals act on the folder's entries themselves, never on what a symbolic link points at, and a
// staged file that is a link is never put in place.
//
// Only the data thread holds, stages and commits; Settle runs in the thread that opens a measurement.
#pragma once

#include "FileDescriptor.h"
#include "PendingReplacement.h"
#include "StoredFolderView.h"
#include "WrittenFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Poco {
class Logger;
}

class CRunFolder;
class CSetPlacement;

class CStagedFileSet {
public:
    static const char* const kStagingSuffix;
    static const char* const kCommitMarkName;
    // The name the commit mark takes once every name holds the set's file, while the kept files go.
    static const char* const kPlacedMarkName;
    // Tells the names of the files that a measurement folder stores.
    using NameRule = std::function<bool(const std::string&)>;

    // The name of the staged file of a stored file: "<name>.tmp".
    static std::string StagedName(const std::string& name);

    CStagedFileSet() = default;
    ~CStagedFileSet();
    CStagedFileSet(const CStagedFileSet&) = delete;
    CStagedFileSet& operator=(const CStagedFileSet&) = delete;

    // Holds the stored folder that a replay reached: the set is staged in it from now on. What is still staged
    // in a folder held before is abandoned first.
    void Hold(std::shared_ptr<const CRunFolder> folder);
    // Abandons what is still staged and closes the folder held (a replay's end).
    void LetGo(Poco::Logger& logger);
    // The folder held; null when none is.
    std::shared_ptr<const CRunFolder> GetFolder() const { return m_folder; }
    // The folder held, which must be the one the path names: raises Poco::FileAccessDeniedException, naming the
    // path, when none is held or another one is.
    const CRunFolder& FolderAt(const std::string& path) const;

    // The file of this name joins the set; the path of its staged file, for messages. A name that is no file
    // of a folder raises Poco::PathSyntaxException, a folder that another process rewrites
    // Poco::FileAccessDeniedException, and no folder held Poco::IllegalStateException.
    std::string Stage(const std::string& fileName);
    // The staged file of the name, made new for writing (the file joins the set).
    CFileDescriptor CreateNew(const std::string& fileName, mode_t mode = 0666);
    // A new staged file of the name holding the bytes.
    void WriteNew(const std::string& fileName, const std::string& bytes);
    // The staged file of the name, opened again to change it (cut back, add to its end).
    CFileDescriptor OpenOwnToChange(const std::string& fileName, int extraFlags = 0);
    bool IsEmpty() const { return m_fileNames.empty(); }
    // Replaces the stored files by the staged ones as one set (see above). A failure before the commit mark is
    // on disk removes the staged files and raises Poco::WriteFileException; one after it raises it too, and
    // leaves the mark for the next Settle to complete. A staged file that is not the one written puts back
    // every stored file, removes the staged files and raises Poco::WriteFileException naming it.
    void Commit(Poco::Logger& logger);
    // Removes every staged file: the stored files stay as they were.
    void Abandon(Poco::Logger& logger);
    // How many sets this object has put in place, so that a caller tells a run that replaced the stored
    // files from one that did not; read from any thread.
    uint64_t GetCommitCount() const { return m_commitCount.load(); }

    // Completes, in the folder reached, the set of a commit mark left by a killed rewrite where the mark shows
    // it whole, else puts back the stored files its placement or a put back kept (CSetPlacement); then removes
    // the stale staged files. A
    // folder that another process rewrites now is left alone. Each thing done is logged as a warning. A folder
    // whose set cannot be completed is left unchanged: the view tells why, and which of its files hold the set
    // that is whole. A folder that cannot be listed raises Poco::WriteFileException.
    static CStoredFolderView Settle(const CRunFolder& folder, const NameRule& isStoredFileName, Poco::Logger& logger);

private:
    const CRunFolder& HeldFolder(const char* operation) const;
    // Hands each staged file to the disk, which must be the file written under its name, and records in its
    // entry of the mark what was written; raises Poco::WriteFileException.
    void SyncWrittenFiles(std::vector<CPendingReplacement::S_Entry>& entries) const;
    // The stored files as they were, after the staged file named in swapped was found not to be the one written.
    [[noreturn]] void PutBack(const CSetPlacement& placement, const std::string& swapped, Poco::Logger& logger);
    void Release();

    std::shared_ptr<const CRunFolder> m_folder;
    std::set<std::string> m_fileNames;
    // The file each staged name was made for, held open until the set is put in place or abandoned.
    std::map<std::string, CWrittenFile> m_written;
    CFileDescriptor m_lock;
    std::atomic<uint64_t> m_commitCount{0};
};
