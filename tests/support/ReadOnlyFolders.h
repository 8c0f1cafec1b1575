// Measurement folders made read-only for the cores a test starts, by the first way the machine allows, as a
// measurement archived to read-only storage is:
//   1. a read-only bind mount of each folder onto itself (root with the right to mount);
//   2. else the cores run as an unprivileged user who owns the rest of the data folder but not these folders
//      (root without the right to mount, as in many containers);
//   3. else the folders' and their entries' write permissions are taken away (a user other than root).
// Everything is undone when the object goes. When no way works, Way() is empty and Failures() tells why.
#pragma once

#include "CoreDataFolder.h"
#include "CoreLauncher.h"
#include "CoreProcess.h"

#include <Poco/DirectoryIterator.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace realcore {

class ReadOnlyFolders {
public:
    static constexpr uid_t kUnprivilegedUser = 65534;
    static constexpr gid_t kUnprivilegedGroup = 65534;

    ReadOnlyFolders(const CoreDataFolder& data, std::vector<std::string> folders)
        : m_data(data), m_folders(std::move(folders))
    {
        if (TryBindMounts())
            m_way = "read-only bind mounts";
        else if (TryUnprivilegedUser())
            m_way = "an unprivileged user's core";
        else if (TryPermissions())
            m_way = "write permissions taken away";
    }
    ~ReadOnlyFolders() { Undo(); }
    ReadOnlyFolders(const ReadOnlyFolders&) = delete;
    ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;

    const std::string& Way() const { return m_way; }
    // What the operating system says to a core that writes into the folders.
    std::string SystemReason() const { return std::strerror(m_mounted.empty() ? EACCES : EROFS); }
    const std::string& Failures() const { return m_failures; }
    // Who the cores that find the folders read-only run as.
    CoreUser User() const
    {
        return m_asUser ? CoreUser::Other(kUnprivilegedUser, kUnprivilegedGroup) : CoreUser::Own();
    }

private:
    bool TryBindMounts()
    {
        for (const std::string& folder : m_folders) {
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return Failed("bind mount: " + std::string(std::strerror(errno)));
            m_mounted.push_back(folder);
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return Failed("read-only remount: " + std::string(std::strerror(errno)));
        }
        return ProbeFolders("bind mount", [](const std::string& probe) { return CannotCreate(probe); });
    }

    bool TryUnprivilegedUser()
    {
        if (::geteuid() != 0)
            return Failed("unprivileged user: the test does not run as root");
        m_asUser = true;
        ChangeOwner(m_data.Root(), kUnprivilegedUser, kUnprivilegedGroup);
        for (const std::string& folder : m_folders)
            ChangeOwner(folder, ::getuid(), ::getgid());
        // The child that becomes the user only makes system calls: every path is made before it starts.
        const std::string locks = m_data.LockFolder();
        const std::string logs = m_data.Path("log");
        const std::string binary = CoreProcess::BinaryPath();
        return ProbeFolders("unprivileged user", [&](const std::string& probe) {
            const std::string folder = probe.substr(0, probe.rfind('/'));
            return AsUnprivilegedUser([&] {
                return CannotCreate(probe) && ::access(folder.c_str(), R_OK | X_OK) == 0 &&
                       ::access(locks.c_str(), W_OK) == 0 && ::access(logs.c_str(), W_OK) == 0 &&
                       ::access(binary.c_str(), X_OK) == 0;
            });
        });
    }

    bool TryPermissions()
    {
        if (::geteuid() == 0)
            return Failed("permissions: root writes whatever the permissions say");
        for (const std::string& folder : m_folders) {
            for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
                TakeWriteAway(it.path().toString());
            TakeWriteAway(folder);
        }
        return ProbeFolders("permissions", [](const std::string& probe) { return CannotCreate(probe); });
    }

    // cannotWrite: whether the file of the path given cannot be made in its folder.
    template <typename Probe>
    bool ProbeFolders(const std::string& way, Probe cannotWrite)
    {
        for (const std::string& folder : m_folders)
            if (!cannotWrite(folder + "/.read-only-probe"))
                return Failed(way + ": " + folder + " can still be written");
        return true;
    }

    static bool CannotCreate(const std::string& probe)
    {
        const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
            return errno == EROFS || errno == EACCES || errno == EPERM;
        ::close(descriptor);
        ::unlink(probe.c_str());
        return false;
    }

    // Whether the check holds for the unprivileged user, asked in a child process that becomes that user.
    template <typename Check>
    static bool AsUnprivilegedUser(Check check)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool became = ::setgroups(0, nullptr) == 0 && ::setresgid(kUnprivilegedGroup, kUnprivilegedGroup,
                                                                             kUnprivilegedGroup) == 0 &&
                                ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) == 0;
            ::_exit(became && check() ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static void ChangeOwner(const std::string& path, uid_t user, gid_t group)
    {
        ::lchown(path.c_str(), user, group);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        for (Poco::DirectoryIterator it(path), end; it != end; ++it)
            ChangeOwner(it.path().toString(), user, group);
    }

    void TakeWriteAway(const std::string& path)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            return;
        m_modes.emplace_back(path, info.st_mode & 07777);
        ::chmod(path.c_str(), info.st_mode & 07555);
    }

    bool Failed(const std::string& reason)
    {
        m_failures += (m_failures.empty() ? "" : "; ") + reason;
        Undo();
        return false;
    }

    void Undo()
    {
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        m_mounted.clear();
        if (m_asUser)
            ChangeOwner(m_data.Root(), ::getuid(), ::getgid());
        m_asUser = false;
        for (auto it = m_modes.rbegin(); it != m_modes.rend(); ++it)
            ::chmod(it->first.c_str(), it->second);
        m_modes.clear();
    }

    const CoreDataFolder& m_data;
    std::vector<std::string> m_folders;
    std::string m_way;
    std::string m_failures;
    std::vector<std::string> m_mounted;
    bool m_asUser = false;
    std::vector<std::pair<std::string, mode_t>> m_modes;
};

}  // namespace realcore
