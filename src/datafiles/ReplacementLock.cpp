#include "ReplacementLock.h"

#include "DataFile.h"
#include "FolderEntry.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;
// When a save stops waiting: its bound, counted once from when it asked for the lock.
using Deadline = Clock::time_point;

const auto kWaitStep = std::chrono::milliseconds(5);
const int kReplacedWhileWaitingTries = 100;

struct S_Identity {
    dev_t device = 0;
    ino_t folder = 0;
    std::string name;

    bool operator<(const S_Identity& other) const
    {
        return std::tie(device, folder, name) < std::tie(other.device, other.folder, other.name);
    }
};

S_Identity IdentityOf(const std::string& file)
{
    std::string path = file;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string folder = FolderEntry::FolderOf(path);
    S_Identity identity;
    identity.name = FolderEntry::NameOf(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        identity.device = info.st_dev;
        identity.folder = info.st_ino;
    } else {
        // A folder that cannot be looked at fails the replacement itself; its lock goes by the spelling.
        identity.name = path;
    }
    return identity;
}

std::mutex& ThreadLockOf(const S_Identity& identity)
{
    static std::mutex registryMutex;
    static std::map<S_Identity, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard<std::mutex> registry(registryMutex);
    std::unique_ptr<std::mutex>& lock = locks[identity];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

// The turn among the threads of this process. A save that waits here past the deadline waits behind another
// save of this core, itself held up (by another process, or a file system that does not answer). Asked
// again step by step, as the other process's lock is: a wait with a deadline on the mutex itself is one that
// ThreadSanitizer does not see taken.
std::unique_lock<std::mutex> LockAmongThreads(const std::string& path, Deadline deadline)
{
    std::unique_lock<std::mutex> lock(ThreadLockOf(IdentityOf(path)), std::defer_lock);
    while (!lock.try_lock()) {
        if (Clock::now() >= deadline)
            throw Poco::FileException(Poco::format(
                "%s is kept locked by another save of this core for longer than a save takes; nothing is written",
                path));
        std::this_thread::sleep_for(kWaitStep);
    }
    return lock;
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A file system that keeps no locks at all (a network share without its lock service, one that knows no
// flock): refusing every save there would leave the operator unable to save, so the saves go on.
bool LacksFileLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

// Said once per file system, in the log: the saves of this core are still served in turn (its threads' mutex),
// but a second core saving the same file is not kept out.
void SayOnceThatTheFileSystemLocksNothing(const CFileDescriptor& file, const std::string& path, int error)
{
    static std::mutex saidMutex;
    static std::set<dev_t> saidFor;
    struct stat info {};
    const dev_t device = ::fstat(file.Get(), &info) == 0 ? info.st_dev : 0;
    {
        const std::lock_guard<std::mutex> said(saidMutex);
        if (!saidFor.insert(device).second)
            return;
    }
    Poco::Logger::get("ZavLogger")
        .warning(Poco::format("ReplacementLock - %s: the file system does not lock files; the saves of this core "
                              "are served one after the other, but another process saving the same file is not "
                              "kept out (said once for the files of this file system)",
                              DataFile::CallFailure("flock", path, error)));
}

void WaitForFileLock(const CFileDescriptor& file, const std::string& path, Deadline deadline)
{
    while (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            if (!LacksFileLocks(error))
                throw Poco::FileException(Poco::format(
                    "%s: the file cannot be locked against another process's save; nothing is written",
                    DataFile::CallFailure("flock", path, error)));
            SayOnceThatTheFileSystemLocksNothing(file, path, error);
            return;
        }
        if (Clock::now() >= deadline)
            throw Poco::FileException(Poco::format(
                "%s is kept locked by another process for longer than a save takes; nothing is written", path));
        std::this_thread::sleep_for(kWaitStep);
    }
}

// The file's own lock, on the file that the name leads to when it is taken; none for an absent file. Every
// try, also one after the file was replaced under it, waits until the one deadline only.
CFileDescriptor LockAcrossProcesses(const std::string& path, Deadline deadline)
{
    for (int attempt = 0; attempt < kReplacedWhileWaitingTries; ++attempt) {
        CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file.IsOpen() || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return CFileDescriptor();
        WaitForFileLock(file, path, deadline);
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0 || SameFile(opened, named))
            return file;
    }
    throw Poco::FileException(
        Poco::format("%s is replaced by another process as fast as it is locked; nothing is written", path));
}

}  // namespace

CReplacementLock::CReplacementLock(const std::string& file, std::chrono::milliseconds longestWait)
{
    const Deadline deadline = Clock::now() + longestWait;
    m_threads = LockAmongThreads(file, deadline);
    m_processes = LockAcrossProcesses(file, deadline);
}
