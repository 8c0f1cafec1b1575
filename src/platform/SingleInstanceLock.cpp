#include "SingleInstanceLock.h"

#include <cstdlib>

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

CSingleInstanceLock::CSingleInstanceLock(const std::string& name) : m_path(LockFolder() + "/" + name + ".lock") {}

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CSingleInstanceLock::TryLock()
{
    if (m_locked)
        return true;
    if (m_fd < 0)
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}
