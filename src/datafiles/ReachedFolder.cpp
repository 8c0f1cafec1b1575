#include "ReachedFolder.h"

#include "DataFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <fcntl.h>

namespace {

const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;

// A folder on the way that is absent is named as such, and one that is no folder (a file, a link that loops) is
// refused. Any other failure (a disk or share that fails, permissions, no descriptor left) says nothing of where the
// folder is: a read that failed (Poco::ReadFileException), never taken for a folder that moved away.
[[noreturn]] void Fail(const char* call, const std::string& path)
{
    const int error = errno;
    if (error == ENOENT)
        throw Poco::FileNotFoundException(DataFile::CallFailure(call, path, error));
    if (error == ENOTDIR || error == ELOOP)
        throw Poco::FileException(DataFile::CallFailure(call, path, error));
    throw Poco::ReadFileException(DataFile::CallFailure(call, path, error));
}

// The folder under the name, opened as the folder it is: a link or anything else in its place is refused.
CFileDescriptor OpenFolderOnTheWay(const CFileDescriptor& parent, const std::string& name, const std::string& path)
{
    CFileDescriptor folder(DataFile::OpenAtRetrying(parent.Get(), name, kFolderFlags | O_NOFOLLOW));
    if (!folder.IsOpen() && (errno == ELOOP || errno == ENOTDIR))
        throw Poco::FileException(Poco::format("%s is %s in a folder's place", path,
                                               FolderEntry::Describe(FolderEntry::LookIn(parent.Get(), name))));
    if (!folder.IsOpen())
        Fail("open", path);
    return folder;
}

}  // namespace

CReachedFolder CReachedFolder::Reach(const std::string& start, const S_FolderIdentity& startExpected,
                                     const std::vector<std::string>& names, const S_FolderIdentity& expected)
{
    CReachedFolder reached;
    reached.m_path = FolderEntry::WithoutTrailingSeparator(start.empty() ? "." : start);
    if (names.empty())
        throw Poco::FileException(Poco::format("%s names no folder below it", reached.m_path));
    reached.m_folder = CFileDescriptor(DataFile::OpenAtRetrying(AT_FDCWD, reached.m_path, kFolderFlags));
    if (!reached.m_folder.IsOpen())
        Fail("open", reached.m_path);
    // The folder as the operator set it up may be a link; one put in its place since is refused.
    if (FolderIdentity::Of(reached.m_folder, reached.m_path) != startExpected) {
        const FolderEntry::Look now = FolderEntry::LookAt(reached.m_path);
        throw Poco::FileException(
            now.kind == FolderEntry::Kind::SymbolicLink
                ? Poco::format("%s is a symbolic link in a folder's place", reached.m_path)
            : now.kind == FolderEntry::Kind::Unexaminable
                ? Poco::format("%s is not the folder it was, and is %s", reached.m_path, FolderEntry::Describe(now))
                : Poco::format("%s is another folder than the one it was", reached.m_path));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            throw Poco::FileException(Poco::format("%s/%s names no folder below it", reached.m_path, name));
        reached.m_parent = std::move(reached.m_folder);
        reached.m_path += "/" + name;
        reached.m_name = name;
        if (i + 1 < names.size()) {
            reached.m_folder = OpenFolderOnTheWay(reached.m_parent, name, reached.m_path);
            continue;
        }
        // The look at the folder's own name: one that fails is told as such, never taken for a folder gone.
        const FolderEntry::Look look = FolderEntry::LookIn(reached.m_parent.Get(), name);
        if (DataFile::SeenKind(look, reached.m_path) == FolderEntry::Kind::Absent)
            throw Poco::FileNotFoundException(DataFile::CallFailure("stat", reached.m_path, ENOENT));
        reached.m_linked = look.kind == FolderEntry::Kind::SymbolicLink;
        reached.m_folder = CFileDescriptor(DataFile::OpenAtRetrying(reached.m_parent.Get(), name, kFolderFlags));
        if (!reached.m_folder.IsOpen())
            Fail("open", reached.m_path);
    }
    reached.m_identity = FolderIdentity::Of(reached.m_folder, reached.m_path);
    if (reached.m_identity != expected)
        throw Poco::FileException(Poco::format(
            "%s is another folder than the one expected there: it was moved, or another was put in its place",
            reached.m_path));
    return reached;
}
