/*
 * Guards a name with flock on a file that TryLock opens and then keeps open. A refused lock leaves
 * the descriptor for the next try; a failed open leaves its errno for GetOpenFailure, and the next
 * TryLock opens again.
 */
#include "SingleInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string LockFolder()
{
    const char* folder = std::getenv(CSingleInstanceLock::kFolderVariable);
    return folder != nullptr && *folder != '\0' ? folder : CSingleInstanceLock::kDefaultFolder;
}

}  // namespace

CSingleInstanceLock::CSingleInstanceLock(const std::string& name)
    : m_folder(LockFolder()), m_path(m_folder + "/" + name + ".lock")
{
}

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSingleInstanceLock::TryLock()
{
    if (m_locked)
        return true;
    if (m_fd < 0) {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise
        // hold the lock on after this process ends.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        m_openErrno = m_fd < 0 ? errno : 0;
    }
    if (m_fd < 0)
        return false;
    m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}

std::string CSingleInstanceLock::GetOpenFailure() const
{
    if (m_openErrno == 0)
        return "";
    // O_CREAT makes a missing file, so ENOENT points to the folder.
    if (m_openErrno == ENOENT)
        return "The lock folder '" + m_folder + "' does not exist (environment variable " + kFolderVariable + ").";
    return "The lock file '" + m_path + "' cannot be opened: " + std::strerror(m_openErrno);
}
