/*
 * Spawns a child process, times it and collects its resource use from the kernel. RunTimed merges
 * the environment, spawns the child and starts a second thread that kills it at the limit. It then
 * waits in two stages: the first sees the end and stops the clock while the child's id stays
 * taken, the second reaps the child once the limit's thread has been joined.
 */
#include "TimedProcess.h"

#include "support/CoreLauncher.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Merging through a map leaves one entry per name, and an added variable replaces an inherited one
// of the same name.
std::vector<std::string> EnvironmentTexts(const std::map<std::string, std::string>& added)
{
    std::map<std::string, std::string> variables = realcore::CurrentEnvironment();
    for (const auto& variable : added)
        variables[variable.first] = variable.second;
    std::vector<std::string> texts;
    for (const auto& variable : variables)
        texts.push_back(variable.first + "=" + variable.second);
    return texts;
}

// The pointers borrow the strings' storage, so texts must outlive the result and stay unchanged.
// The closing null marks the end of the array for posix_spawn.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& outputPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added: descriptor 1 must be open on the output file before 2 is
    // made a copy of it. Sharing one file offset, the two streams do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, hence strerror(failure) and not errno.
    const int failure = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failure));
    return pid;
}

// Kills the process when it runs past the limit. The process is killed only before it was reaped, so the
// signal can never reach another process that was given its id.
class TimeLimit {
public:
    TimeLimit(pid_t pid, double seconds)
        : m_thread([this, pid, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The flag is tested before waiting and after each wake-up, so an early Ended is not
              // missed and a spurious wake-up does not kill.
              if (!m_ended.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_done; }))
                  ::kill(pid, SIGKILL);
          })
    {
    }
    // Without a call of Ended first, this join lasts until the limit runs out and the kill is
    // sent.
    ~TimeLimit() { m_thread.join(); }
    void Ended()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Declared last, so that the mutex, condition and flag exist before the thread that uses them
    // starts.
    std::thread m_thread;
};

}  // namespace

ProcessRun RunTimed(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                    const std::string& outputPath, double timeLimitSeconds)
{
    const std::vector<std::string> environmentTexts = EnvironmentTexts(environment);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(arguments, environmentTexts, outputPath);
    {
        TimeLimit limit(pid, timeLimitSeconds);
        // Waits for the end without reaping, so that the time limit's kill cannot meet a reused id.
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        // Taken before the join and the reaping, so neither counts as run time.
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        limit.Ended();
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; a death by SIGKILL gives -9.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Linux reports ru_maxrss in KiB: 204800 becomes 200.
    run.peakResidentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.pageFaults = usage.ru_minflt;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}
