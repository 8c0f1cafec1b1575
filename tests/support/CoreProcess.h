// The real TVK-Core program, started as a child process on a data folder, the way an operator starts it.
// Its GUI server listens on a loopback address of its own (127.a.b.c, through TVK_GUI_ADDRESS), so tests
// that start cores run side by side on the modes' fixed ports. Standard output and error go to a file in the
// data folder; standard input is /dev/null, which the core reads as "no key".
#pragma once

#include "CoreDataFolder.h"

#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace realcore {

class CoreProcess {
public:
    static constexpr int kNotEnded = -1000;

    // modeSwitch: "/meas", "/eval", "/proc" or "/calib"; extraArguments such as "/input:<folder>".
    // environment: further variables for the core, e.g. {"TVK_COM3", "/dev/pts/7"}.
    CoreProcess(const CoreDataFolder& folder, const std::string& modeSwitch = "/meas",
                const std::map<std::string, std::string>& environment = {},
                const std::vector<std::string>& extraArguments = {})
        : m_guiHost(UniqueLoopbackHost()), m_guiPort(PortOfMode(modeSwitch)),
          m_outputPath(folder.Path("core-" + std::to_string(NextNumber()) + ".out"))
    {
        std::vector<std::string> arguments{BinaryPath(), modeSwitch, "/appdata_path:" + folder.Root()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::map<std::string, std::string> variables = CurrentEnvironment();
        variables["TVK_GUI_ADDRESS"] = m_guiHost;
        variables["TVK_LOCK_DIR"] = folder.LockFolder();
        for (const auto& variable : environment)
            variables[variable.first] = variable.second;
        Launch(arguments, variables);
    }
    ~CoreProcess()
    {
        if (IsRunning()) {
            Kill(SIGKILL);
            WaitForExit(5000);
        }
    }
    CoreProcess(const CoreProcess&) = delete;
    CoreProcess& operator=(const CoreProcess&) = delete;

    // The program the build made; tests registered with tvk_add_core_test know its path.
    static std::string BinaryPath()
    {
        const char* configured = std::getenv("TVK_CORE_BINARY");
        return configured != nullptr ? configured : TVK_CORE_BINARY;
    }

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
    // The exit code (a killed core gives minus its signal number), or kNotEnded after the time.
    int WaitForExit(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Poll() == kNotEnded && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_exitCode;
    }
    // What the core printed on standard output and error so far.
    std::string Output() const { return CoreDataFolder::ReadText(m_outputPath); }

private:
    static int NextNumber()
    {
        static std::atomic<int> number{0};
        return ++number;
    }
    // 127.a.b.c from the test's process id and a count, never 127.0.0.1, which a core run by hand uses.
    static std::string UniqueLoopbackHost()
    {
        const unsigned pid = static_cast<unsigned>(::getpid());
        const unsigned count = static_cast<unsigned>(NextNumber());
        return "127." + std::to_string(10 + pid % 200) + "." + std::to_string(1 + (pid / 200) % 250) + "." +
               std::to_string(1 + count % 250);
    }
    static int PortOfMode(const std::string& modeSwitch)
    {
        if (modeSwitch.rfind("/eval", 0) == 0 || modeSwitch.rfind("/e", 0) == 0)
            return 12346;
        if (modeSwitch.rfind("/calib", 0) == 0 || modeSwitch.rfind("/c", 0) == 0)
            return 12347;
        return 12345;
    }
    static std::map<std::string, std::string> CurrentEnvironment()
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

    void Launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& variables)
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

        const int output = ::open(m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(output >= 0 && input >= 0) << "cannot open the core's output file " << m_outputPath;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input, 0);
            ::dup2(output, 1);
            ::dup2(output, 2);
            ::setpgid(0, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(output);
        ::close(input);
        ASSERT_GT(m_pid, 0) << "fork failed";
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
    std::string m_outputPath;
    pid_t m_pid = -1;
    int m_exitCode = kNotEnded;
};

}  // namespace realcore
