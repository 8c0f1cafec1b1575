// The files that a rewrite of a stored measurement (a replay) writes beside the stored ones, and their
// replacement of the stored files as one set. Every staged file is "<name>.tmp" in the measurement folder.
//
// Commit makes every staged file durable, then writes (durably) the list of their names as the commit mark
// "replace.pending", then renames each staged file over its stored one, then removes the mark. A process
// killed at any moment so leaves the stored set whole (no mark: the staged files are stale), or a mark whose
// set Settle completes; Settle runs before anything of a stored folder is read. While files are staged the
// folder is locked (flock), so that a core settling the folder never takes the files of a rewrite that
// another process is running on it for stale ones.
//
// Settling touches only the names a staging makes: "<name>.tmp" of the files a folder stores, and the mark's
// own "replace.pending.tmp"; a user's other files stay. A folder that cannot be settled (read-only storage, a
// damaged staged set) is left as it is, and Settle tells which set of files it holds whole. Renames and
// removals act on the folder's entries themselves, never on what a symbolic link points at, and a staged file
// that is a link is never put in place.
//
// Only the data thread stages and commits; Settle runs in the thread that opens a measurement.
#pragma once

#include "StoredFolderView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace Poco {
class Logger;
}

class CStagedFileSet {
public:
    static const char* const kStagingSuffix;
    static const char* const kCommitMarkName;
    // Tells the names of the files that a measurement folder stores.
    using NameRule = std::function<bool(const std::string&)>;

    // The path of the stored file of this name in the folder, and of its staged file.
    static std::string StoredPath(const std::string& folder, const std::string& name);
    static std::string StagedPath(const std::string& folder, const std::string& name);

    CStagedFileSet() = default;
    ~CStagedFileSet();
    CStagedFileSet(const CStagedFileSet&) = delete;
    CStagedFileSet& operator=(const CStagedFileSet&) = delete;

    // The path to write the file of this name to in the folder; the file joins the set. A set of another
    // folder is abandoned first. A folder that another process rewrites raises Poco::FileAccessDeniedException.
    std::string Stage(const std::string& folder, const std::string& fileName);
    bool IsEmpty() const { return m_fileNames.empty(); }
    // Replaces the stored files by the staged ones as one set (see above). A failure before the commit mark is
    // on disk removes the staged files and raises Poco::WriteFileException; one after it raises it too, and
    // leaves the mark for the next Settle to complete.
    void Commit(Poco::Logger& logger);
    // Removes every staged file: the stored files stay as they were.
    void Abandon(Poco::Logger& logger);
    // How many sets this object has put in place, so that a caller tells a run that replaced the stored
    // files from one that did not; read from any thread.
    uint64_t GetCommitCount() const { return m_commitCount.load(); }

    // Completes the set of a commit mark left by a killed rewrite, else removes its stale staged files; a
    // folder that another process rewrites now is left alone. Each thing done is logged as a warning. A
    // folder whose set cannot be completed is left unchanged: the view tells why, and which of its files
    // hold the set that is whole. A folder that cannot be listed raises Poco::WriteFileException.
    static CStoredFolderView Settle(const std::string& folder, const NameRule& isStoredFileName, Poco::Logger& logger);

private:
    void Release();

    std::string m_folder;
    std::set<std::string> m_fileNames;
    int m_lockDescriptor = -1;
    std::atomic<uint64_t> m_commitCount{0};
};
