#include "ThreadPriority.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::string LowerCurrentThreadPriorityTo(int nice)
{
    // PRIO_PROCESS with a thread's id reads and sets that thread's nice value alone.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0)
        return std::string("getpriority: ") + std::strerror(errno);
    if (current >= nice)
        return "";
    if (::setpriority(PRIO_PROCESS, thread, nice) != 0)
        return std::string("setpriority: ") + std::strerror(errno);
    return "";
}
