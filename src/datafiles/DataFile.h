// The ways the core reads and writes a file of its data folder. A name there is used only as the file the
// core expects:
//   - what the core reads must be a regular file, checked without blocking on it: a FIFO, socket, device or
//     directory under the name is refused, naming the entry and what it is (a symbolic link is followed to
//     the file it names, which must be regular too);
//   - what the core writes is made new: an entry under the name (a file, a hard link to a file elsewhere, a
//     symbolic link) is removed as an entry, and the file is then created exclusively, never through a link,
//     so that nothing outside the folder is ever written through a name inside it; nothing is truncated in
//     place. A file that replaces another is made new beside it and renamed over it (FileReplacement).
// Failures raise Poco's file exceptions, naming the path and the system's reason. A file to read that cannot be
// opened is missing (Poco::FileNotFoundException: the look at its name finds none), no regular file
// (Poco::OpenFileException), or else its read failed (Poco::ReadFileException), as a read of its bytes that fails:
// the file may be whole. An open that fails after the look found the file is such a read, ENOENT included.
#pragma once

#include "FileDescriptor.h"
#include "FolderEntry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Poco {
class Exception;
}

namespace DataFile {

// openat (AT_FDCWD: a path), asked again when a signal interrupts it, the descriptor closed on exec: the
// descriptor, or -1 with errno set.
int OpenAtRetrying(int folder, const std::string& name, int flags, mode_t mode = 0);
// A look (stat) at an entry that failed with the error: a missing entry as Poco says it
// (Poco::FileNotFoundException: a measurement without events.xml has no events), any other as a read that failed
// (Poco::ReadFileException), naming the path and the system's reason. A share that drops out, a process out of
// descriptors or permissions a user changed say nothing of what the file holds: it may be whole, and is never taken
// for a damaged one, nor for one that is not there.
[[noreturn]] void RaiseLookFailure(const std::string& path, int error);
// Whether a file is under the path, a symbolic link followed as a read follows it (stat): nothing there (ENOENT, or
// ENOTDIR: a folder on the way is a file) is false. A look that fails for another reason (EIO, EACCES, ELOOP) says
// nothing of what is there: it raises Poco::ReadFileException naming the path and the system's reason, as a read
// of the file that failed, and is never taken for a file that is not there.
bool IsThere(const std::string& path);
// The kind that a look found. A look that failed for another reason than absence raises as IsThere does: for a
// caller that would otherwise act on a guess of what is there.
FolderEntry::Kind SeenKind(const FolderEntry::Look& look, const std::string& path);
// The kind of the entry under the path, not followed if a link (FolderEntry::LookAt), as SeenKind takes it: a look
// that fails for another reason than absence raises, naming the path and the system's reason.
FolderEntry::Kind SeenKindAt(const std::string& path);
// Opens the file the path names for reading.
CFileDescriptor OpenToRead(const std::string& path);
// The whole content of the file the path names.
std::string ReadWhole(const std::string& path);
// The whole content of an open file from where it stands; path names it in a failure. A read that fails, or
// reads that end before the bytes the file held when they began, raise Poco::ReadFileException.
std::string ReadRest(const CFileDescriptor& file, const std::string& path);
// The size of the open file now; a look at it that fails raises Poco::ReadFileException naming the path and the
// system's reason (a size not learnt is never a file of no bytes).
uint64_t SizeOf(const CFileDescriptor& file, const std::string& path);
// Where the open file stands; a failure raises Poco::ReadFileException naming the path and the system's reason.
uint64_t PositionOf(const CFileDescriptor& file, const std::string& path);
// One read of up to count bytes of the open file from where it stands, asked again when a signal interrupts it: the
// number of bytes read. Every reader of a stored file reads through it, so that one rule holds for all: its end
// comes only after every byte it held. read and held count in a frame of the caller's (from the file's start, or
// from where its reads began): the bytes the reads took so far, and those the file held when they began. A read
// that fails raises Poco::ReadFileException naming the path and the system's reason, and so does one that finds
// the end before held (a file cut while it is read, a disk or share that gives fewer bytes than it holds and then
// none): 0 comes back only from held on.
std::size_t ReadHeld(const CFileDescriptor& file, void* target, std::size_t count, uint64_t read, uint64_t held,
                     const std::string& path);
// Whether the failure, or one nested in it, is a read of a file that failed (Poco::ReadFileException): the file
// may be whole, only its read failed.
bool IsFailedRead(const Poco::Exception& failure);
// That read failure (the failure itself or the one nested in it that is), naming the file and the system's
// reason; null when it is none.
const Poco::Exception* FailedReadIn(const Poco::Exception& failure);
// The failure itself or the one nested in it that says a file to read is there and could not be opened or read: a
// read that failed (FailedReadIn), or an entry under the name that is no regular file (a FIFO, a directory, a
// device), which is never opened. Null for a missing file, and for a file read whole whose bytes are wrong: a
// reader that must not give figures of a file it could not read ends on these.
const Poco::Exception* UnreadFileIn(const Poco::Exception& failure);
// The words of reads of a file that ended early: "read <path>: the reads ended after <read> of the <held> bytes
// the file holds".
std::string EndedEarly(const std::string& path, uint64_t read, uint64_t held);

// Frees the name for a new file: a regular file or a symbolic link under it is removed as an entry; an absent
// name is free already; a directory, FIFO, socket or device is refused (Poco::CreateFileException).
void ClearName(const std::string& path);
// A new, empty file under the name, for writing: the name cleared, the file created exclusively without
// following a link. Another process that keeps putting entries under the name makes it fail, never write
// through them.
CFileDescriptor CreateNew(const std::string& path, mode_t mode = 0666);
// A new, empty file under a name that is free, for writing: created exclusively without following a link, and
// never in the place of an entry that holds the name (a file of an earlier start, a link), which stays as it
// is. Not open where the name is taken; any other failure raises Poco::CreateFileException naming the path.
CFileDescriptor CreateIfFree(const std::string& path, mode_t mode = 0666);
// A new file under the name holding the bytes; with synced, on disk when it returns.
void WriteNew(const std::string& path, const std::string& bytes, bool synced = false);
// A file under the name that the core goes on adding to (a log, a dump): a regular file there with no other
// name is opened to add to its end, never through a link and without blocking; anything else under the name
// is removed as an entry, and the file made new (CreateNew).
CFileDescriptor OpenToAppend(const std::string& path);
// Opens a file the core made itself, to change it again (cut it back, add to its end): never through a link
// and without blocking; it must still be a regular file. extraFlags: O_APPEND, for instance.
CFileDescriptor OpenOwnToChange(const std::string& path, int extraFlags = 0);

// The same in a folder opened once (CReachedFolder), for work that must stay in that folder whatever its path
// leads to meanwhile: the entry is taken by its name in the open folder, and path names it in a failure.
// OpenToReadIn never follows a link: a link under the name is refused as what it is.
CFileDescriptor OpenToReadIn(const CFileDescriptor& folder, const std::string& name, const std::string& path);
// A stored file of the open folder, to read: a symbolic link under the name is followed, as a read by path
// follows it (a user's link keeps a measurement opening as before), but the name itself is taken in the open
// folder, so that no folder swapped in on the way since it was opened leads the read elsewhere. What is read
// must be a regular file, checked without blocking, as OpenToRead checks it.
CFileDescriptor OpenStoredToReadIn(const CFileDescriptor& folder, const std::string& name, const std::string& path);
CFileDescriptor CreateNewIn(const CFileDescriptor& folder, const std::string& name, const std::string& path,
                            mode_t mode = 0666);
// The entry under the name may give way to a file the core writes: it is absent, a regular file or a symbolic link
// (removed as an entry); a directory, FIFO, socket or device is refused (Poco::CreateFileException). Its kind.
FolderEntry::Kind RequireReplaceableIn(const CFileDescriptor& folder, const std::string& name, const std::string& path);
// Removes a file the core made, when a regular file is still what lies under the name; any other entry stays.
// Nothing is raised: it undoes a write that has failed already.
void RemoveOwnFileIn(const CFileDescriptor& folder, const std::string& name);
// OpenOwnToChange in the open folder; a file that has another name too (a hard link to a file elsewhere) is
// refused, as it is not the core's own.
CFileDescriptor OpenOwnToChangeIn(const CFileDescriptor& folder, const std::string& name, const std::string& path,
                                  int extraFlags = 0);
// Renames an entry of the open folder over another of it; path names the target in a failure.
void RenameOverIn(const CFileDescriptor& folder, const std::string& from, const std::string& to,
                  const std::string& path);
// Removes the entry under the name (a link as the link itself); raises Poco::WriteFileException naming the path.
void RemoveIn(const CFileDescriptor& folder, const std::string& name, const std::string& path);
// The names of the open folder's entries ("." and ".." left out), listed through a descriptor of its own, so
// that the folder's own descriptor keeps its place; raises Poco::FileException naming the path.
std::vector<std::string> EntryNamesIn(const CFileDescriptor& folder, const std::string& path);

// Writes the bytes to a file just made (CreateNew), hands them to the disk with synced, and closes it.
void WriteAndClose(CFileDescriptor& file, const std::string& bytes, bool synced, const std::string& path);
// Renames a file of the data folder over another of the same folder; raises Poco::WriteFileException.
void RenameOver(const std::string& from, const std::string& to);

// The words of a failed system call on a file: "<call> <path>: <the system's reason>".
std::string CallFailure(const char* call, const std::string& path, int error);

// Writes every byte to the open file; raises Poco::WriteFileException naming the path.
void WriteAll(const CFileDescriptor& file, const void* bytes, std::size_t count, const std::string& path);
// Hands the open file to the disk; raises Poco::WriteFileException naming the path.
void Sync(const CFileDescriptor& file, const std::string& path);
// Hands a folder's entries to the disk.
void SyncFolder(const std::string& folder);

}  // namespace DataFile
