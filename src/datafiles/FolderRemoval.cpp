#include "FolderRemoval.h"

#include "DataFile.h"
#include "FileDescriptor.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace FolderRemoval {

namespace {

const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

[[noreturn]] void Fail(const char* call, const std::string& path)
{
    throw Poco::FileException(DataFile::CallFailure(call, path, errno));
}

[[noreturn]] void Refuse(const std::string& path, const std::string& what)
{
    throw Poco::FileException(Poco::format("%s is %s: nothing in it is removed", path, what));
}

// The mount an open folder lies on. A bind mount of a folder of the same file system has the same device, so
// the mount's own number decides where the kernel tells it.
struct S_Mount {
    dev_t device = 0;
    bool numbered = false;
    uint64_t number = 0;

    bool operator==(const S_Mount& other) const
    {
        return device == other.device && (!numbered || !other.numbered || number == other.number);
    }
};

S_Mount MountOf(const CFileDescriptor& folder, const std::string& path)
{
    struct statx info {};
    S_Mount mount;
    if (::statx(folder.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0) {
        // A kernel without statx tells the device alone.
        struct stat plain {};
        if (errno != ENOSYS || ::fstat(folder.Get(), &plain) != 0)
            Fail("stat", path);
        mount.device = plain.st_dev;
        return mount;
    }
    mount.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    mount.numbered = (info.stx_mask & STATX_MNT_ID) != 0;
    mount.number = info.stx_mnt_id;
    return mount;
}

// The entry's kind in words, for a refusal of an entry that is no folder (any more).
std::string KindAt(int parent, const char* name)
{
    const FolderEntry::Look look = FolderEntry::LookIn(parent, name);
    // One gone since its open was refused can no longer be examined either; a look that fails says why.
    if (look.kind == FolderEntry::Kind::Absent)
        return FolderEntry::Describe(FolderEntry::Kind::Unexaminable);
    return FolderEntry::Describe(look);
}

// The folder under the name in the opened parent, opened as the folder it is: a symbolic link or anything
// else put in its place is refused, naming it.
CFileDescriptor OpenFolderAt(int parent, const std::string& name, const std::string& path)
{
    int descriptor = -1;
    do {
        descriptor = ::openat(parent, name.c_str(), kFolderFlags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && (errno == ELOOP || errno == ENOTDIR))
        Refuse(path, KindAt(parent, name.c_str()) + " in a folder's place");
    if (descriptor < 0)
        Fail("open", path);
    return CFileDescriptor(descriptor);
}

void RemoveContent(const CFileDescriptor& folder, const std::string& path, const S_Mount& home);

// Empties the subfolder through its own descriptor, then removes its entry from the parent. With expected, the
// subfolder must be that folder.
void RemoveSubfolder(const CFileDescriptor& parent, const std::string& name, const std::string& path,
                     const S_Mount& home, const S_FolderIdentity* expected = nullptr)
{
    {
        const CFileDescriptor subfolder = OpenFolderAt(parent.Get(), name, path);
        if (expected != nullptr && FolderIdentity::Of(subfolder, path) != *expected)
            Refuse(path, "another folder than the one expected there");
        if (!(MountOf(subfolder, path) == home))
            Refuse(path, "the mount point of another file system");
        RemoveContent(subfolder, path, home);
    }
    if (::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTDIR)
            Refuse(path, KindAt(parent.Get(), name.c_str()) + " in a folder's place");
        Fail("rmdir", path);
    }
}

void RemoveContent(const CFileDescriptor& folder, const std::string& path, const S_Mount& home)
{
    for (const std::string& name : DataFile::EntryNamesIn(folder, path)) {
        const std::string entryPath = path + "/" + name;
        struct stat info {};
        if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            Fail("stat", entryPath);
        }
        if (S_ISDIR(info.st_mode)) {
            RemoveSubfolder(folder, name, entryPath, home);
            continue;
        }
        // A link goes as a link; a folder swapped in for a file since the look is refused, never emptied.
        if (::unlinkat(folder.Get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            if (errno == EISDIR)
                Refuse(entryPath, "a directory in a file's place");
            Fail("unlink", entryPath);
        }
    }
}

// The held file's entry is absent (removed by another already: the copy holds it), or still the file copied; else
// raises naming it.
bool IsHeldFileGone(const CFileDescriptor& folder, const S_HeldFile& file, const std::string& path)
{
    const FolderEntry::Look look = FolderEntry::LookIn(folder.Get(), file.name);
    const FolderEntry::Kind kind = DataFile::SeenKind(look, path);
    if (kind == FolderEntry::Kind::Absent)
        return true;
    if (kind != FolderEntry::Kind::RegularFile || look.identity != file.identity)
        throw Poco::FileException(
            Poco::format("%s is no longer the file its copy holds (it is %s now): it is kept, and so is its folder",
                         path, FolderEntry::Describe(kind)));
    return false;
}

// Every entry of the folder is a held file, still as copied: nothing of the folder is removed before that is seen.
void RequireOnlyHeld(const CFileDescriptor& folder, const std::string& path, const std::vector<S_HeldFile>& held)
{
    std::set<std::string> heldNames;
    for (const S_HeldFile& file : held)
        heldNames.insert(file.name);
    for (const std::string& entry : DataFile::EntryNamesIn(folder, path))
        if (heldNames.count(entry) == 0)
            throw Poco::FileException(
                Poco::format("%s/%s is not held by the folder's copy: it is kept, and so is its folder", path, entry));
    for (const S_HeldFile& file : held)
        IsHeldFileGone(folder, file, path + "/" + file.name);
}

}  // namespace

void RemoveWhole(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string parentPath = FolderEntry::FolderOf(path);
    const std::string name = FolderEntry::NameOf(path);
    if (name.empty() || name == "." || name == "..")
        throw Poco::FileException(Poco::format("%s names no folder to remove", folder));
    // The parent is the data folder (or a folder in it), which may itself be reached through a link.
    const CFileDescriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.IsOpen())
        Fail("open", parentPath);
    RemoveSubfolder(parent, name, path, MountOf(parent, parentPath));
}

void RemoveFrom(const CFileDescriptor& parent, const std::string& name, const std::string& path,
                const S_FolderIdentity& expected)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw Poco::FileException(Poco::format("%s names no folder to remove", path));
    RemoveSubfolder(parent, name, path, MountOf(parent, FolderEntry::FolderOf(path)), &expected);
}

void RemoveHeld(const CFileDescriptor& parent, const std::string& name, const std::string& path,
                const S_FolderIdentity& expected, const std::vector<S_HeldFile>& held)
{
    if (!FolderEntry::IsPlainName(name))
        throw Poco::FileException(Poco::format("%s names no folder to remove", path));
    const CFileDescriptor folder = OpenFolderAt(parent.Get(), name, path);
    if (FolderIdentity::Of(folder, path) != expected)
        Refuse(path, "another folder than the one expected there");
    RequireOnlyHeld(folder, path, held);
    for (const S_HeldFile& file : held) {
        const std::string filePath = path + "/" + file.name;
        if (!IsHeldFileGone(folder, file, filePath) && ::unlinkat(folder.Get(), file.name.c_str(), 0) != 0 &&
            errno != ENOENT)
            Fail("unlink", filePath);
    }
    // An entry that came since the look at every entry keeps the folder, with what it holds.
    if (::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            throw Poco::FileException(Poco::format("%s holds entries its copy does not: it is kept", path));
        Fail("rmdir", path);
    }
}

}  // namespace FolderRemoval
