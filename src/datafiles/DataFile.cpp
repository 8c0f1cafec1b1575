#include "DataFile.h"

#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace DataFile {

namespace {

// The kind of the entry that a look found, which may give way to a file the core writes; else refused, naming the
// path and what is there, or the system's reason where it cannot be examined.
FolderEntry::Kind RequireReplaceable(const FolderEntry::Look& look, const std::string& path)
{
    const FolderEntry::Kind kind = look.kind;
    if (kind != FolderEntry::Kind::Absent && kind != FolderEntry::Kind::RegularFile &&
        kind != FolderEntry::Kind::SymbolicLink)
        throw Poco::CreateFileException(
            Poco::format("%s is %s, which the core neither writes nor replaces", path, FolderEntry::Describe(look)));
    return kind;
}

}  // namespace

FolderEntry::Kind RequireReplaceableIn(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    return RequireReplaceable(FolderEntry::LookIn(folder.Get(), name), path);
}

int OpenAtRetrying(int folder, const std::string& name, int flags, mode_t mode)
{
    int descriptor = -1;
    do {
        descriptor = ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

namespace {

// Another process that plants entries under a name as fast as they are removed gets this many tries.
constexpr int kCreateAttempts = 3;
constexpr std::size_t kReadChunkBytes = 64 * 1024;

std::string SystemReason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void RaiseWriteFailure(const char* call, const std::string& path, int error)
{
    throw Poco::WriteFileException(CallFailure(call, path, error));
}

std::string NotRegular(const std::string& path, FolderEntry::Kind kind)
{
    return Poco::format("%s is %s, not a regular file", path, FolderEntry::Describe(kind));
}

// A file that cannot be opened or created: a missing one as Poco says it (callers tell it apart), any other
// with the system's own reason ("Read-only file system", "No space left on device"), naming the path.
[[noreturn]] void RaiseOpenFailure(const std::string& path, int error, bool creating)
{
    if (error == ENOENT && !creating)
        throw Poco::FileNotFoundException(path);
    const std::string text = CallFailure("open", path, error);
    if (creating)
        throw Poco::CreateFileException(text);
    throw Poco::OpenFileException(text);
}

// The open of a file to read whose name a look found a moment before: whatever the open's error, ENOENT included
// (a file removed since, a share that lost it for a moment), the file was there and its read failed. It is never
// taken for a file the measurement does not store.
[[noreturn]] void RaiseFailedOpenOfFound(const std::string& path, int error)
{
    throw Poco::ReadFileException(CallFailure("open", path, error));
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0)
{
    return OpenAtRetrying(AT_FDCWD, path, flags, mode);
}

int OpenInRetrying(const CFileDescriptor& folder, const std::string& name, int flags, mode_t mode = 0)
{
    return OpenAtRetrying(folder.Get(), name, flags, mode);
}

void ClearNameIn(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    const FolderEntry::Kind kind = RequireReplaceableIn(folder, name, path);
    if (kind == FolderEntry::Kind::Absent)
        return;
    if (::unlinkat(folder.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
        throw Poco::CreateFileException(
            Poco::format("%s (%s in its place)", CallFailure("unlink", path, errno), FolderEntry::Describe(kind)));
}

enum class OpenedFor { Reading, Changing };

// The open file is a regular file; else it is closed and refused, naming the path and what it is. A look that
// fails is raised as a failure of the open (of a read, for a file opened for reading).
void RequireRegular(CFileDescriptor& file, const std::string& path, OpenedFor use)
{
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        if (use == OpenedFor::Reading)
            RaiseLookFailure(path, errno);
        RaiseOpenFailure(path, errno, false);
    }
    const FolderEntry::Kind kind = FolderEntry::KindOfMode(info.st_mode);
    if (kind != FolderEntry::Kind::RegularFile) {
        file.Close();
        throw Poco::OpenFileException(NotRegular(path, kind));
    }
}

// The new file, now adding to its end at every write.
CFileDescriptor OpenedToAppend(CFileDescriptor file, const std::string& path)
{
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags | O_APPEND) != 0)
        RaiseWriteFailure("fcntl", path, errno);
    return file;
}

}  // namespace

void RaiseLookFailure(const std::string& path, int error)
{
    if (error == ENOENT)
        throw Poco::FileNotFoundException(path);
    throw Poco::ReadFileException(CallFailure("stat", path, error));
}

bool IsThere(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    RaiseLookFailure(path, errno);
}

FolderEntry::Kind SeenKind(const FolderEntry::Look& look, const std::string& path)
{
    if (look.kind == FolderEntry::Kind::Unexaminable)
        RaiseLookFailure(path, look.error);
    return look.kind;
}

FolderEntry::Kind SeenKindAt(const std::string& path)
{
    return SeenKind(FolderEntry::LookAt(path), path);
}

CFileDescriptor OpenToRead(const std::string& path)
{
    // A look before the open keeps a device from being opened at all; the look at the open file settles it.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        RaiseLookFailure(path, errno);
    const FolderEntry::Kind kind = FolderEntry::KindOfMode(info.st_mode);
    if (kind != FolderEntry::Kind::RegularFile)
        throw Poco::OpenFileException(NotRegular(path, kind));
    CFileDescriptor file(OpenRetrying(path, O_RDONLY | O_NONBLOCK));
    if (!file.IsOpen())
        RaiseFailedOpenOfFound(path, errno);
    RequireRegular(file, path, OpenedFor::Reading);
    return file;
}

std::string ReadWhole(const std::string& path)
{
    return ReadRest(OpenToRead(path), path);
}

std::string ReadRest(const CFileDescriptor& file, const std::string& path)
{
    // What the file holds from here as it stands now, counted from here.
    const uint64_t size = SizeOf(file, path);
    const uint64_t position = PositionOf(file, path);
    const uint64_t held = size > position ? size - position : 0;
    std::string bytes;
    char chunk[kReadChunkBytes];
    while (const std::size_t got = ReadHeld(file, chunk, sizeof chunk, bytes.size(), held, path))
        bytes.append(chunk, got);
    return bytes;
}

uint64_t SizeOf(const CFileDescriptor& file, const std::string& path)
{
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw Poco::ReadFileException(CallFailure("stat", path, errno));
    return info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

uint64_t PositionOf(const CFileDescriptor& file, const std::string& path)
{
    const off_t position = ::lseek(file.Get(), 0, SEEK_CUR);
    if (position < 0)
        throw Poco::ReadFileException(CallFailure("lseek", path, errno));
    return static_cast<uint64_t>(position);
}

std::size_t ReadHeld(const CFileDescriptor& file, void* target, std::size_t count, uint64_t read, uint64_t held,
                     const std::string& path)
{
    ssize_t got = 0;
    do {
        got = ::read(file.Get(), target, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throw Poco::ReadFileException(CallFailure("read", path, errno));
    // The file held these bytes when its reads began: reads that end before them failed, and are never taken for
    // the file's end (a reader that took them for it would hold the file cut short, an archive pack a part of it
    // as the whole).
    if (got == 0 && count > 0 && read < held)
        throw Poco::ReadFileException(EndedEarly(path, read, held));
    return static_cast<std::size_t>(got);
}

bool IsFailedRead(const Poco::Exception& failure)
{
    return FailedReadIn(failure) != nullptr;
}

const Poco::Exception* FailedReadIn(const Poco::Exception& failure)
{
    for (const Poco::Exception* cause = &failure; cause != nullptr; cause = cause->nested())
        if (dynamic_cast<const Poco::ReadFileException*>(cause) != nullptr)
            return cause;
    return nullptr;
}

const Poco::Exception* UnreadFileIn(const Poco::Exception& failure)
{
    for (const Poco::Exception* cause = &failure; cause != nullptr; cause = cause->nested())
        if (dynamic_cast<const Poco::ReadFileException*>(cause) != nullptr ||
            dynamic_cast<const Poco::OpenFileException*>(cause) != nullptr)
            return cause;
    return nullptr;
}

std::string EndedEarly(const std::string& path, uint64_t read, uint64_t held)
{
    return Poco::format("read %s: the reads ended after %s of the %s bytes the file holds", path, std::to_string(read),
                        std::to_string(held));
}

void ClearName(const std::string& path)
{
    const FolderEntry::Kind kind = RequireReplaceable(FolderEntry::LookAt(path), path);
    if (kind == FolderEntry::Kind::Absent)
        return;
    // The entry goes, not what a link points at nor the other names of a hard link.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Poco::CreateFileException(
            Poco::format("%s (%s in its place)", CallFailure("unlink", path, errno), FolderEntry::Describe(kind)));
}

namespace {

// Frees the name and creates a file under it; an entry that takes the name between the two is freed again, a
// few times over.
template <typename ClearTheName, typename OpenExclusively>
CFileDescriptor CreateAfresh(const std::string& path, ClearTheName clearTheName, OpenExclusively openExclusively)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        clearTheName();
        CFileDescriptor file(openExclusively());
        if (file.IsOpen())
            return file;
        if (errno != EEXIST)
            RaiseOpenFailure(path, errno, true);
    }
    throw Poco::CreateFileException(
        Poco::format("%s: another entry takes the name each time it is freed; nothing is written", path));
}

}  // namespace

CFileDescriptor CreateNew(const std::string& path, mode_t mode)
{
    return CreateAfresh(
        path, [&] { ClearName(path); },
        [&] { return OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode); });
}

CFileDescriptor OpenToReadIn(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    // As OpenToRead: a look first keeps a device from being opened at all.
    const FolderEntry::Look look = FolderEntry::LookIn(folder.Get(), name);
    const FolderEntry::Kind kind = look.kind;
    if (kind == FolderEntry::Kind::Absent)
        throw Poco::FileNotFoundException(path);
    if (kind == FolderEntry::Kind::Unexaminable)
        RaiseLookFailure(path, look.error);
    if (kind != FolderEntry::Kind::RegularFile)
        throw Poco::OpenFileException(NotRegular(path, kind));
    CFileDescriptor file(OpenInRetrying(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!file.IsOpen() && errno == ELOOP)
        throw Poco::OpenFileException(NotRegular(path, FolderEntry::Kind::SymbolicLink));
    if (!file.IsOpen())
        RaiseFailedOpenOfFound(path, errno);
    RequireRegular(file, path, OpenedFor::Reading);
    return file;
}

CFileDescriptor OpenStoredToReadIn(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    // As OpenToRead: a look first (through a link, as the open goes) keeps a device from being opened at all.
    struct stat info {};
    if (::fstatat(folder.Get(), name.c_str(), &info, 0) != 0)
        RaiseLookFailure(path, errno);
    const FolderEntry::Kind kind = FolderEntry::KindOfMode(info.st_mode);
    if (kind != FolderEntry::Kind::RegularFile)
        throw Poco::OpenFileException(NotRegular(path, kind));
    CFileDescriptor file(OpenInRetrying(folder, name, O_RDONLY | O_NONBLOCK));
    if (!file.IsOpen())
        RaiseFailedOpenOfFound(path, errno);
    RequireRegular(file, path, OpenedFor::Reading);
    return file;
}

CFileDescriptor CreateNewIn(const CFileDescriptor& folder, const std::string& name, const std::string& path,
                            mode_t mode)
{
    return CreateAfresh(
        path, [&] { ClearNameIn(folder, name, path); },
        [&] { return OpenInRetrying(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode); });
}

void RemoveOwnFileIn(const CFileDescriptor& folder, const std::string& name)
{
    if (FolderEntry::KindIn(folder.Get(), name) == FolderEntry::Kind::RegularFile)
        ::unlinkat(folder.Get(), name.c_str(), 0);
}

CFileDescriptor OpenOwnToChangeIn(const CFileDescriptor& folder, const std::string& name, const std::string& path,
                                  int extraFlags)
{
    CFileDescriptor file(OpenInRetrying(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | extraFlags));
    if (!file.IsOpen()) {
        if (errno == ELOOP)
            throw Poco::OpenFileException(NotRegular(path, FolderEntry::Kind::SymbolicLink));
        RaiseOpenFailure(path, errno, false);
    }
    RequireRegular(file, path, OpenedFor::Changing);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        RaiseOpenFailure(path, errno, false);
    if (info.st_nlink > 1)
        throw Poco::OpenFileException(Poco::format("%s has %s names: the others may lie outside its folder, and "
                                                   "it is not written through",
                                                   path, std::to_string(info.st_nlink)));
    return file;
}

void RenameOverIn(const CFileDescriptor& folder, const std::string& from, const std::string& to,
                  const std::string& path)
{
    if (::renameat(folder.Get(), from.c_str(), folder.Get(), to.c_str()) != 0)
        RaiseWriteFailure("rename", path, errno);
}

void RemoveIn(const CFileDescriptor& folder, const std::string& name, const std::string& path)
{
    if (::unlinkat(folder.Get(), name.c_str(), 0) != 0)
        RaiseWriteFailure("unlink", path, errno);
}

std::vector<std::string> EntryNamesIn(const CFileDescriptor& folder, const std::string& path)
{
    const int listed = OpenInRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (listed < 0)
        throw Poco::FileException(CallFailure("open", path, errno));
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listed), ::closedir);
    if (!directory) {
        const int error = errno;
        ::close(listed);
        throw Poco::FileException(CallFailure("opendir", path, error));
    }
    std::vector<std::string> names;
    for (errno = 0; const dirent* entry = ::readdir(directory.get()); errno = 0) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0)
        throw Poco::FileException(CallFailure("readdir", path, errno));
    return names;
}

CFileDescriptor CreateIfFree(const std::string& path, mode_t mode)
{
    CFileDescriptor file(OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    if (!file.IsOpen() && errno != EEXIST)
        RaiseOpenFailure(path, errno, true);
    return file;
}

void WriteNew(const std::string& path, const std::string& bytes, bool synced)
{
    CFileDescriptor file = CreateNew(path);
    WriteAndClose(file, bytes, synced, path);
}

void WriteAndClose(CFileDescriptor& file, const std::string& bytes, bool synced, const std::string& path)
{
    WriteAll(file, bytes.data(), bytes.size(), path);
    if (synced)
        Sync(file, path);
    if (file.Close() != 0)
        RaiseWriteFailure("close", path, errno);
}

void RenameOver(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        RaiseWriteFailure("rename", from, errno);
}

std::string CallFailure(const char* call, const std::string& path, int error)
{
    return Poco::format("%s %s: %s", std::string(call), path, SystemReason(error));
}

CFileDescriptor OpenToAppend(const std::string& path)
{
    if (FolderEntry::KindOf(path) == FolderEntry::Kind::RegularFile) {
        CFileDescriptor file(OpenRetrying(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        // A file that has another name too (a hard link to a file elsewhere) is not written through.
        if (file.IsOpen() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
            return file;
    }
    CFileDescriptor file = CreateNew(path);
    return OpenedToAppend(std::move(file), path);
}

CFileDescriptor OpenOwnToChange(const std::string& path, int extraFlags)
{
    CFileDescriptor file(OpenRetrying(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | extraFlags));
    if (!file.IsOpen()) {
        if (errno == ELOOP)
            throw Poco::OpenFileException(NotRegular(path, FolderEntry::Kind::SymbolicLink));
        RaiseOpenFailure(path, errno, false);
    }
    RequireRegular(file, path, OpenedFor::Changing);
    return file;
}

void WriteAll(const CFileDescriptor& file, const void* bytes, std::size_t count, const std::string& path)
{
    const auto* next = static_cast<const char*>(bytes);
    std::size_t written = 0;
    while (written < count) {
        const ssize_t result = ::write(file.Get(), next + written, count - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            RaiseWriteFailure("write", path, result < 0 ? errno : EIO);
        written += static_cast<std::size_t>(result);
    }
}

void Sync(const CFileDescriptor& file, const std::string& path)
{
    if (::fsync(file.Get()) != 0)
        RaiseWriteFailure("fsync", path, errno);
}

void SyncFolder(const std::string& folder)
{
    const CFileDescriptor descriptor(OpenRetrying(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY));
    if (!descriptor.IsOpen())
        RaiseWriteFailure("open", folder, errno);
    if (::fsync(descriptor.Get()) != 0)
        RaiseWriteFailure("fsync", folder, errno);
}

}  // namespace DataFile
