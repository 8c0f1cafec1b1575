// The TVK-Core program started as a child process, free of any test framework so that the tests and the
// core benchmark start it the same way. Its GUI server listens on a loopback address of its own (127.a.b.c,
// through TVK_GUI_ADDRESS), so several cores run side by side on the modes' fixed ports. Standard output and
// error go to a file (standard error to a file of its own when one is named); standard input is /dev/null,
// which the core reads as "no key". A launch that cannot open its files or fork throws std::runtime_error.
#pragma once

#include "OwnLoopbackHost.h"

#include <Poco/Net/SocketAddress.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace realcore {

// This process's environment, by name: what a started program inherits before its own variables are added.
inline std::map<std::string, std::string> CurrentEnvironment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// The user a core runs as: the starting process's own, or another one that a process started by root
// becomes before the core starts (a core that must not be able to write what the test's user can).
struct CoreUser {
    bool own = true;
    uid_t uid = 0;
    gid_t gid = 0;

    static CoreUser Own() { return CoreUser(); }
    static CoreUser Other(uid_t userId, gid_t groupId) { return CoreUser{false, userId, groupId}; }
};

class CoreLauncher {
public:
    static constexpr int kNotEnded = -1000;
    static constexpr long long kNoFileSizeLimit = -1;
    static constexpr int kCannotBecomeUser = 126;

    // arguments follow the mode switch ("/meas", "/eval", "/proc" or "/calib"); environment is added to this
    // process's own. fileSizeLimitBytes: no file the core writes grows beyond it (RLIMIT_FSIZE; the core
    // ignores SIGXFSZ, so a write past it fails as on a full disk); the output file is bound by it too.
    // errorPath: where standard error goes, when it is to be told apart from standard output; empty: the
    // output file takes both. inputPath: standard input, for example a pseudo-terminal's slave on which the
    // test types the console's keys. user: who the core runs as; a core that cannot become that user ends
    // with exit code 126 before it starts.
    CoreLauncher(const std::string& binary, const std::string& modeSwitch, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::string& outputPath,
                 long long fileSizeLimitBytes = kNoFileSizeLimit, const std::string& errorPath = "",
                 const std::string& inputPath = "/dev/null", const CoreUser& user = CoreUser::Own())
        : m_guiHost(OwnLoopbackHost()),
          m_guiPort(PortOfMode(modeSwitch)),
          m_fileSizeLimitBytes(fileSizeLimitBytes),
          m_user(user)
    {
        std::vector<std::string> argv{binary, modeSwitch};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<std::string, std::string> variables = CurrentEnvironment();
        variables["TVK_GUI_ADDRESS"] = m_guiHost;
        for (const auto& variable : environment)
            variables[variable.first] = variable.second;
        Launch(argv, variables, outputPath, errorPath, inputPath);
    }
    ~CoreLauncher()
    {
        if (IsRunning()) {
            Kill(SIGKILL);
            WaitForExit(5000);
        }
    }
    CoreLauncher(const CoreLauncher&) = delete;
    CoreLauncher& operator=(const CoreLauncher&) = delete;

    // Where the core's GUI server listens.
    Poco::Net::SocketAddress GuiAddress() const
    {
        return Poco::Net::SocketAddress(m_guiHost, static_cast<Poco::UInt16>(m_guiPort));
    }
    pid_t Pid() const { return m_pid; }

    bool IsRunning() { return Poll() == kNotEnded; }
    void Kill(int signalNumber = SIGKILL)
    {
        if (m_exitCode == kNotEnded && m_pid > 0)
            ::kill(m_pid, signalNumber);
    }
    // Moves the file-size limit of a core started with one while it runs, up
    // to the limit it was started with: a disk that fills at a moment the test chooses. False when the core
    // was started without a limit or the change was refused.
    bool ChangeFileSizeLimit(long long bytes)
    {
        if (m_fileSizeLimitBytes == kNoFileSizeLimit || m_pid <= 0)
            return false;
        const struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(m_fileSizeLimitBytes)};
        return ::prlimit(m_pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
    // The exit code (a killed core gives minus its signal number), or kNotEnded after the time.
    int WaitForExit(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Poll() == kNotEnded && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_exitCode;
    }

private:
    static int PortOfMode(const std::string& modeSwitch)
    {
        if (modeSwitch.rfind("/eval", 0) == 0 || modeSwitch.rfind("/e", 0) == 0)
            return 12346;
        if (modeSwitch.rfind("/calib", 0) == 0 || modeSwitch.rfind("/c", 0) == 0)
            return 12347;
        return 12345;
    }

    void Launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables,
                const std::string& outputPath, const std::string& errorPath, const std::string& inputPath)
    {
        // Everything the child needs is built before fork: between fork and exec only plain system calls run.
        std::vector<std::string> environmentTexts;
        for (const auto& variable : variables)
            environmentTexts.push_back(variable.first + "=" + variable.second);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& text : environmentTexts)
            envp.push_back(const_cast<char*>(text.c_str()));
        envp.push_back(nullptr);

        const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int input = ::open(inputPath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        const int errors = errorPath.empty() ? ::dup(output)
                                             : ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (output < 0 || input < 0 || errors < 0) {
            const std::string reason = std::strerror(errno);
            CloseIfOpen(output);
            CloseIfOpen(input);
            CloseIfOpen(errors);
            throw std::runtime_error("cannot open the core's output files " + outputPath + ": " + reason);
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input, 0);
            ::dup2(output, 1);
            ::dup2(errors, 2);
            ::setpgid(0, 0);
            // The core meets the limit as it would meet one set by its shell, with SIGXFSZ at its default
            // action: ignoring the signal is the core's own business.
            ::signal(SIGXFSZ, SIG_DFL);
            if (m_fileSizeLimitBytes != kNoFileSizeLimit) {
                const struct rlimit limit = {static_cast<rlim_t>(m_fileSizeLimitBytes),
                                             static_cast<rlim_t>(m_fileSizeLimitBytes)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (!m_user.own && (::setgroups(0, nullptr) != 0 || ::setresgid(m_user.gid, m_user.gid, m_user.gid) != 0 ||
                                ::setresuid(m_user.uid, m_user.uid, m_user.uid) != 0))
                ::_exit(kCannotBecomeUser);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        const std::string reason = std::strerror(errno);
        ::close(output);
        ::close(input);
        ::close(errors);
        if (m_pid < 0)
            throw std::runtime_error("cannot start the core " + arguments[0] + ": fork failed: " + reason);
    }
    static void CloseIfOpen(int descriptor)
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    int Poll()
    {
        if (m_exitCode != kNotEnded || m_pid <= 0)
            return m_exitCode;
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid)
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return m_exitCode;
    }

    std::string m_guiHost;
    int m_guiPort;
    long long m_fileSizeLimitBytes;
    CoreUser m_user;
    pid_t m_pid = -1;
    int m_exitCode = kNotEnded;
};

}  // namespace realcore
