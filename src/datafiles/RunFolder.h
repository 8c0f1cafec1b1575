// The folder a measurement run writes its files into, held open to the end of the run: the folder a live run
// made, from the moment it was made and opened as the folder made (one renamed into its place before it was
// opened is refused), or the stored folder that a replay rewrites, from the moment the replay reached it
// (CReachedFolder). Every file of the run is created, written, cut back, read, renamed and removed through it,
// by its name in the folder, never by a path: data/ or the folder itself swapped for a link during the run (to
// a folder elsewhere that holds files of the same names) changes nothing of where the run writes, and nothing
// outside the data folder is written, freed or replaced. A name in the folder is used only as the run's own
// file: a link or a hard link put under it is not written through, it is replaced
// (DataFile::CreateNewIn).
#pragma once

#include "FileDescriptor.h"
#include "FolderEntry.h"
#include "FolderIdentity.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

class CReachedFolder;

class CRunFolder {
public:
    // Makes the folder under the name in the open data folder and opens it as the folder made (FreshFolder); null
    // when the name is taken. Raises Poco::CreateFileException when the folder cannot be made, and
    // Poco::FileException naming the path when what the name leads to is not the folder made: that folder is
    // left as it is.
    static std::shared_ptr<const CRunFolder> Make(const CFileDescriptor& dataFolder, const std::string& name,
                                                  const std::string& path);

    // The folder under the name in the open data folder, which must be a folder (not a link to one); path names
    // it in messages. Raises Poco::FileException naming the path.
    CRunFolder(const CFileDescriptor& dataFolder, const std::string& name, const std::string& path);
    // The folder reached, opened again through itself, so that it stays the folder reached whatever its name
    // leads to later; path names it in messages, and dataFolderIdentity is the data folder it was reached from.
    CRunFolder(const CReachedFolder& reached, const std::string& path, const S_FolderIdentity& dataFolderIdentity);

    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

    const CFileDescriptor& Folder() const { return m_folder; }
    const std::string& Path() const { return m_path; }
    // Which folder this is, and which data folder it was reached from (a link to another disk followed).
    const S_FolderIdentity& Identity() const { return m_identity; }
    const S_FolderIdentity& DataFolderIdentity() const { return m_dataFolderIdentity; }
    // Whether the path names this folder as the run named it (a trailing separator aside).
    bool IsAt(const std::string& path) const;
    // The path of a file of the folder, for messages.
    std::string PathOf(const std::string& name) const;
    // What lies under the name, the entry itself (a link is not followed); LookAt with the system's error where it
    // cannot be examined.
    FolderEntry::Kind KindOf(const std::string& name) const;
    FolderEntry::Look LookAt(const std::string& name) const;
    // Looks at the entry under the name itself (a link is not followed) into entry: empty where it is a regular
    // file, else why not ("nothing is under its name", "it is a FIFO", a failed stat).
    std::string WhyNoRegularFile(const std::string& name, struct stat& entry) const;
    // The status of the entry under the name itself (a link is not followed); false, errno set, when it has none.
    bool StatusOf(const std::string& name, struct stat& status) const;
    // Whether the entry under the name is a regular file with no other name, which nothing outside can reach. A
    // look that fails for another reason than absence raises it (DataFile::RaiseLookFailure): what is there is not
    // known, and a caller deciding what to keep must not guess.
    bool HoldsLoneRegularFile(const std::string& name) const;

    // A new, empty file under the name, for writing (whatever was under the name is removed as an entry).
    CFileDescriptor CreateNew(const std::string& name, mode_t mode = 0666) const;
    // A new file under the name holding the bytes; with synced, on disk when it returns.
    void WriteNew(const std::string& name, const std::string& bytes, bool synced = false) const;
    // The run's own file under the name, opened again to change it (cut back, add to its end): never through a
    // link, and it must still be a regular file of one name. extraFlags: O_APPEND, for instance.
    CFileDescriptor OpenOwnToChange(const std::string& name, int extraFlags = 0) const;
    // The whole content of the regular file under the name (a link under it is refused).
    std::string ReadWhole(const std::string& name) const;
    // A stored file of the folder, opened to read (DataFile::OpenStoredToReadIn: a link the folder holds under
    // the name is followed, as a read by path would follow it), and its whole content.
    CFileDescriptor OpenStoredToRead(const std::string& name) const;
    std::string ReadStoredWhole(const std::string& name) const;
    // Whether nothing lies under the name; a look that fails for another reason raises it, as
    // HoldsLoneRegularFile does.
    bool IsFree(const std::string& name) const;
    // Replaces the file under the name by the bytes: made new under a staged name of its own beside it and
    // renamed over it, so that a reader finds the old file or the new one. A link under the name is replaced
    // as an entry, never written through.
    void ReplaceWhole(const std::string& name, const std::string& bytes) const;

    // Renames the entry over another of the folder; a failure names the entry renamed.
    void RenameOver(const std::string& from, const std::string& to) const;
    // Removes the entry under the name (a link as the link itself).
    void Remove(const std::string& name) const;
    // The same for a caller that goes on when it fails: false, with the errno of the failure in error.
    bool TryRemove(const std::string& name, int& error) const;
    // Hands the folder's entries to the disk.
    void SyncEntries() const;
    // The names of the folder's entries.
    std::vector<std::string> EntryNames() const;
    // The folder opened once more, as a descriptor of its own (to lock the folder with flock, for instance).
    CFileDescriptor OpenAgain() const;

private:
    CFileDescriptor m_folder;
    std::string m_path;
    S_FolderIdentity m_identity;
    S_FolderIdentity m_dataFolderIdentity;
};
