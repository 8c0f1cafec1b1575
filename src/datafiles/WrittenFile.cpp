/*
 * Keeps a duplicate of the descriptor a file was written through, and before a rename compares the
 * file behind it with the entry now under the name, giving the first difference as text.
 */
#include "WrittenFile.h"

#include "DataFile.h"
#include "FolderEntry.h"
#include "RunFolder.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

std::string Names(nlink_t count)
{
    return std::to_string(count) + " names";
}

}  // namespace

CWrittenFile CWrittenFile::Of(const CFileDescriptor& file, const std::string& path)
{
    // The duplicate refers to the same open file, so the caller may close its own; the
    // close-on-exec flag keeps it from passing to a started program.
    CFileDescriptor held(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    if (!held.IsOpen())
        throw Poco::CreateFileException(DataFile::CallFailure("dup", path, errno));
    return CWrittenFile(std::move(held));
}

std::string CWrittenFile::WhyNotUnder(const CRunFolder& folder, const std::string& name,
                                      S_SetFileIdentity* identity) const
{
    struct stat entry {};
    const std::string notRegular = folder.WhyNoRegularFile(name, entry);
    if (!notRegular.empty())
        return notRegular;
    struct stat written {};
    if (::fstat(m_file.Get(), &written) != 0)
        return DataFile::CallFailure("fstat", folder.PathOf(name), errno);
    if (entry.st_dev != written.st_dev || entry.st_ino != written.st_ino)
        return entry.st_nlink > 1 ? "it is another file, which has " + Names(entry.st_nlink) : "it is another file";
    if (written.st_nlink != 1)
        return "it has " + Names(written.st_nlink) + ": the others may lie outside its folder";
    // Filled in after the last check, so a refusal leaves it untouched.
    if (identity != nullptr)
        *identity = S_SetFileIdentity::Of(written);
    return "";
}

void CWrittenFile::Sync(const std::string& path) const
{
    DataFile::Sync(m_file, path);
}
