// A file that must never be found under its name unless it is whole and on the disk: an archive, which becomes a
// measurement's only copy once its folder is removed. It is written under its name with kMark added, which says
// that it is unfinished, and takes its name only once its bytes have reached the disk (fsync), after which the
// folder's new entry is handed to the disk too. A kill or a power cut at any moment leaves the name as it was
// (the old file or none) and at worst an unfinished file beside it, which RemoveLeftIn removes at the next start
// where the name before the mark is one its writers make.
//
// While it is written, the unfinished file is locked (flock), so that a core that starts meanwhile on the same data
// folder (another mode, or another machine sharing it) leaves it to its writer. On a file system that keeps no locks
// it is written all the same; a core starting then may take it for a leftover, and its writer's rename then fails
// and is told, never silently.
#pragma once

#include "FileDescriptor.h"

#include <functional>
#include <string>
#include <vector>

class CUnfinishedFile {
public:
    static constexpr const char* kMark = ".unfinished";

    // Creates the unfinished file of the name in the open folder; path names the finished file in messages. The
    // name must be free for a file (absent, a regular file or a symbolic link, which the finished file replaces):
    // anything else is refused (Poco::CreateFileException) before anything is made, and so is an unfinished file
    // of the name that another process is still writing.
    CUnfinishedFile(const CFileDescriptor& folder, std::string name, std::string path);
    // An unfinished file that was not finished is removed.
    ~CUnfinishedFile();
    CUnfinishedFile(const CUnfinishedFile&) = delete;
    CUnfinishedFile& operator=(const CUnfinishedFile&) = delete;

    // A descriptor of its own to write the bytes through; the lock stays with this object until Finish.
    CFileDescriptor Writer() const;
    // The path of the unfinished file, as written.
    const std::string& UnfinishedPath() const { return m_unfinishedPath; }
    // Everything written through Writer must be written and closed first. Hands the bytes to the disk, gives the
    // file its name and hands the folder's entry to the disk: when it returns, the file is under its name on the
    // disk. A failure raises Poco::WriteFileException naming the call, the path and the system's reason, and leaves
    // neither the unfinished file nor a finished one whose entry may not have reached the disk.
    void Finish();

    // What RemoveLeftIn did: the paths of the unfinished files it removed, and the failures to remove one.
    struct S_Left {
        std::vector<std::string> removed;
        std::vector<std::string> failures;
    };
    // Whether a finished file's name is one that this kind of file is written under.
    using NameRule = std::function<bool(const std::string& name)>;
    // Removes the unfinished files of the open folder (folderPath names it) that no writer holds: each was left by
    // a process that ended while writing it. Only a name that the rule takes, with kMark after it, is one: any
    // other file is someone else's and stays. One that is being written is left alone.
    static S_Left RemoveLeftIn(const CFileDescriptor& folder, const std::string& folderPath, const NameRule& isOwnName);

private:
    const CFileDescriptor& m_folder;
    std::string m_name;
    std::string m_path;
    std::string m_unfinishedName;
    std::string m_unfinishedPath;
    // Holds the lock until the file has its name.
    CFileDescriptor m_file;
    bool m_finished = false;
};
