// The real TVK-Core program, started as a child process on a data folder, the way an operator starts it
// (through CoreLauncher: a loopback GUI address of its own, output into a file in the data folder).
#pragma once

#include "CoreDataFolder.h"
#include "CoreLauncher.h"

#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace realcore {

class CoreProcess {
public:
    static constexpr int kNotEnded = CoreLauncher::kNotEnded;
    static constexpr long long kNoFileSizeLimit = CoreLauncher::kNoFileSizeLimit;

    // modeSwitch: "/meas", "/eval", "/proc" or "/calib"; extraArguments such as "/input:<folder>".
    // environment: further variables for the core, e.g. {"TVK_COM3", "/dev/pts/7"}.
    // fileSizeLimitBytes: no file the core writes grows beyond it (RLIMIT_FSIZE; the core ignores SIGXFSZ, so
    // a write past it fails as on a full disk); the core's output file is bound by it too.
    // errorsApart: standard error goes to a file of its own (Errors), Output holds standard output only.
    // inputPath: the core's standard input (a pseudo-terminal's slave to type keys on).
    // user: who the core runs as (see CoreLauncher).
    CoreProcess(const CoreDataFolder& folder, const std::string& modeSwitch = "/meas",
                const std::map<std::string, std::string>& environment = {},
                const std::vector<std::string>& extraArguments = {}, long long fileSizeLimitBytes = kNoFileSizeLimit,
                bool errorsApart = false, const std::string& inputPath = "/dev/null",
                const CoreUser& user = CoreUser::Own())
        : m_number(NextNumber()),
          m_outputPath(folder.Path("core-" + std::to_string(m_number) + ".out")),
          m_errorPath(errorsApart ? folder.Path("core-" + std::to_string(m_number) + ".err") : ""),
          m_launcher(BinaryPath(), modeSwitch, ArgumentsFor(folder, extraArguments),
                     EnvironmentFor(folder, environment), m_outputPath, fileSizeLimitBytes, m_errorPath, inputPath,
                     user)
    {
    }
    CoreProcess(const CoreProcess&) = delete;
    CoreProcess& operator=(const CoreProcess&) = delete;

    // The program the build made; tests registered with tvk_add_core_test know its path.
    static std::string BinaryPath()
    {
        const char* configured = std::getenv("TVK_CORE_BINARY");
        return configured != nullptr ? configured : TVK_CORE_BINARY;
    }

    Poco::Net::SocketAddress GuiAddress() const { return m_launcher.GuiAddress(); }
    pid_t Pid() const { return m_launcher.Pid(); }

    bool IsRunning() { return m_launcher.IsRunning(); }
    void Kill(int signalNumber = SIGKILL) { m_launcher.Kill(signalNumber); }
    // See CoreLauncher::ChangeFileSizeLimit: only for a core started with a file-size limit.
    bool ChangeFileSizeLimit(long long bytes) { return m_launcher.ChangeFileSizeLimit(bytes); }
    // The exit code (a killed core gives minus its signal number), or kNotEnded after the time.
    int WaitForExit(int timeoutMs) { return m_launcher.WaitForExit(timeoutMs); }
    // What the core printed on standard output and error so far (standard output only with its errors apart).
    std::string Output() const { return CoreDataFolder::ReadText(m_outputPath); }
    // What the core printed on standard error, when it was started with separate errors.
    std::string ErrorOutput() const { return m_errorPath.empty() ? "" : CoreDataFolder::ReadText(m_errorPath); }
    // Waits until the core printed the text on standard output (its log lines included); false when it
    // ended or the time passed first.
    bool WaitForOutput(const std::string& text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Output().find(text) == std::string::npos && IsRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Output().find(text) != std::string::npos;
    }

private:
    static int NextNumber()
    {
        static std::atomic<int> number{0};
        return ++number;
    }
    static std::vector<std::string> ArgumentsFor(const CoreDataFolder& folder,
                                                 const std::vector<std::string>& extraArguments)
    {
        std::vector<std::string> arguments{"/appdata_path:" + folder.Root()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        return arguments;
    }
    static std::map<std::string, std::string> EnvironmentFor(const CoreDataFolder& folder,
                                                             const std::map<std::string, std::string>& environment)
    {
        std::map<std::string, std::string> variables{{"TVK_LOCK_DIR", folder.LockFolder()}};
        for (const auto& variable : environment)
            variables[variable.first] = variable.second;
        return variables;
    }

    int m_number;
    std::string m_outputPath;
    std::string m_errorPath;
    CoreLauncher m_launcher;
};

}  // namespace realcore
