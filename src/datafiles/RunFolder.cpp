#include "RunFolder.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "FreshFolder.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK;

// A staged name of this process's own beside the file: "<name>.<process>-<n>.part".
std::string StagedName(const std::string& name)
{
    static std::atomic<unsigned long> next{0};
    return Poco::format("%s.%s-%s.part", name, std::to_string(::getpid()), std::to_string(++next));
}

}  // namespace

std::shared_ptr<const CRunFolder> CRunFolder::Make(const CFileDescriptor& dataFolder, const std::string& name,
                                                   const std::string& path)
{
    const struct timespec beforeMaking = FreshFolder::MomentBeforeMaking();
    if (::mkdirat(dataFolder.Get(), name.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return nullptr;
        throw Poco::CreateFileException(DataFile::CallFailure("mkdir", path, errno));
    }
    auto made = std::make_shared<const CRunFolder>(dataFolder, name, path);
    FreshFolder::RequireMadeSince(made->Folder(), path, beforeMaking);
    return made;
}

CRunFolder::CRunFolder(const CFileDescriptor& dataFolder, const std::string& name, const std::string& path)
    : m_folder(DataFile::OpenAtRetrying(dataFolder.Get(), name, kFolderFlags)), m_path(path)
{
    if (m_folder.IsOpen())
        return;
    if (errno == ELOOP || errno == ENOTDIR)
        throw Poco::FileException(Poco::format("%s is %s in a folder's place", path,
                                               FolderEntry::Describe(FolderEntry::KindIn(dataFolder.Get(), name))));
    throw Poco::FileException(DataFile::CallFailure("open", path, errno));
}

bool CRunFolder::IsAt(const std::string& path) const
{
    return FolderEntry::WithoutTrailingSeparator(m_path) == FolderEntry::WithoutTrailingSeparator(path);
}

std::string CRunFolder::PathOf(const std::string& name) const
{
    return m_path + "/" + name;
}

CFileDescriptor CRunFolder::CreateNew(const std::string& name, mode_t mode) const
{
    return DataFile::CreateNewIn(m_folder, name, PathOf(name), mode);
}

void CRunFolder::WriteNew(const std::string& name, const std::string& bytes) const
{
    CFileDescriptor file = CreateNew(name);
    DataFile::WriteAndClose(file, bytes, false, PathOf(name));
}

CFileDescriptor CRunFolder::OpenOwnToChange(const std::string& name, int extraFlags) const
{
    return DataFile::OpenOwnToChangeIn(m_folder, name, PathOf(name), extraFlags);
}

std::string CRunFolder::ReadWhole(const std::string& name) const
{
    return DataFile::ReadRest(DataFile::OpenToReadIn(m_folder, name, PathOf(name)), PathOf(name));
}

bool CRunFolder::IsFree(const std::string& name) const
{
    return FolderEntry::KindIn(m_folder.Get(), name) == FolderEntry::Kind::Absent;
}

void CRunFolder::ReplaceWhole(const std::string& name, const std::string& bytes) const
{
    const std::string staged = StagedName(name);
    try {
        WriteNew(staged, bytes);
        DataFile::RenameOverIn(m_folder, staged, name, PathOf(name));
    } catch (...) {
        DataFile::RemoveOwnFileIn(m_folder, staged);
        throw;
    }
}
