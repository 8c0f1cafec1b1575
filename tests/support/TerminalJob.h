// A program run as a job of an interactive shell, for the tests of what a program does to the terminal it was
// started from. A stand-in shell (a child process that leads a session of its own, with the pseudo-terminal's
// slave as its controlling terminal, set to the cooked modes of an interactive shell: lines, echo and the
// job-control keys) starts the program in a process group of its own in the terminal's background, as
// `program &` does. On the test's word it brings the job to the foreground (fg) or continues it in the
// background (bg); whenever the job stops while it holds the terminal, the shell takes the terminal back and
// gives it its own modes, as a shell does. The shell ignores the job-control signals itself and gives the job
// their default actions: a job that changes the terminal's modes, or reads from it, in the background is
// stopped by the terminal as under a real shell. The program's standard input is the terminal; its output goes
// to a file. The shell reports each stop of the job and its end; it kills a job still running when the test
// goes.
#pragma once

#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class CTerminalJob {
public:
    static constexpr int kNotEnded = -1000;

    // arguments: the program and its arguments; environment: added to this process's own.
    CTerminalJob(const CPseudoTerminal& terminal, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::string& outputPath)
    {
        std::vector<std::string> texts;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            if (environment.count(text.substr(0, text.find('='))) == 0)
                texts.push_back(text);
        }
        for (const auto& variable : environment)
            texts.push_back(variable.first + "=" + variable.second);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& text : texts)
            envp.push_back(const_cast<char*>(text.c_str()));
        envp.push_back(nullptr);

        const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int words[2] = {-1, -1};
        int reports[2] = {-1, -1};
        if (output < 0 || ::pipe2(words, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0)
            throw std::runtime_error("CTerminalJob - cannot open the output file or the shell's pipes");
        m_shell = ::fork();
        if (m_shell == 0)
            RunShell(terminal.SlavePath().c_str(), argv.data(), envp.data(), output, words[0], reports[1]);
        ::close(output);
        ::close(words[0]);
        ::close(reports[1]);
        m_words = words[1];
        m_reports = reports[0];
        if (m_shell < 0)
            throw std::runtime_error("CTerminalJob - fork failed");
        // The shell reports the job's process first, once the terminal is its own and the job is started.
        Report first;
        if (!ReadReport(first, 10000) || first.kind != kJobStarted)
            throw std::runtime_error("CTerminalJob - the shell did not start the job");
        m_job = first.value;
    }
    ~CTerminalJob()
    {
        if (WaitForExit(0) == kNotEnded)
            ::kill(m_job, SIGKILL);
        ::close(m_words);  // the shell ends with the test's word
        WaitForExit(10000);
        ::close(m_reports);
        int status = 0;
        ::waitpid(m_shell, &status, 0);
    }
    CTerminalJob(const CTerminalJob&) = delete;
    CTerminalJob& operator=(const CTerminalJob&) = delete;

    pid_t JobPid() const { return m_job; }
    // fg: the job gets the terminal, and is continued should it be stopped.
    void ToForeground() { Tell('f'); }
    // bg: a stopped job is continued in the background.
    void ContinueInBackground() { Tell('b'); }

    // The job's exit code (minus its signal when a signal ended it), or kNotEnded after the time.
    int WaitForExit(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Report report;
        while (m_exitCode == kNotEnded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!ReadReport(report, static_cast<int>(std::max<long long>(0, left.count()))))
                break;
        }
        return m_exitCode;
    }
    // Waits until the job has stopped as often as told; false after the time.
    bool WaitForStops(std::size_t count, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Report report;
        while (m_stops.size() < count && m_exitCode == kNotEnded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!ReadReport(report, static_cast<int>(std::max<long long>(0, left.count()))))
                break;
        }
        return m_stops.size() >= count;
    }
    // The signal of each stop of the job so far, in order (SIGTTOU: a change of the terminal's modes from the
    // background; SIGTTIN: a read from it; SIGTSTP: the terminal's stop key).
    const std::vector<int>& Stops()
    {
        Report report;
        while (ReadReport(report, 0)) {
        }
        return m_stops;
    }

private:
    enum Kind { kJobStarted, kJobStopped, kJobExited, kJobKilled };
    struct Report {
        int kind = -1;
        int value = 0;
    };

    bool ReadReport(Report& report, int timeoutMs)
    {
        pollfd entry{m_reports, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) != 1)
            return false;
        if (::read(m_reports, &report, sizeof report) != static_cast<ssize_t>(sizeof report))
            return false;
        if (report.kind == kJobStopped)
            m_stops.push_back(report.value);
        else if (report.kind == kJobExited)
            m_exitCode = report.value;
        else if (report.kind == kJobKilled)
            m_exitCode = -report.value;
        return true;
    }
    void Tell(char word)
    {
        if (::write(m_words, &word, 1) != 1)
            throw std::runtime_error("CTerminalJob - the shell is gone");
    }

    // The shell, in the forked child: only plain system calls run here.
    [[noreturn]] static void RunShell(const char* slavePath, char** argv, char** envp, int output, int words,
                                      int reports)
    {
        ::setsid();
        const int terminal = ::open(slavePath, O_RDWR);
        if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0)
            ::_exit(126);
        for (int signalNumber : {SIGTTOU, SIGTTIN, SIGTSTP})
            ::signal(signalNumber, SIG_IGN);
        ::signal(SIGCHLD, SIG_DFL);
        termios shellModes{};
        ::tcgetattr(terminal, &shellModes);
        shellModes.c_iflag |= ICRNL;
        shellModes.c_oflag |= OPOST | ONLCR;
        shellModes.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
        shellModes.c_cc[VSUSP] = 0x1a;  // Ctrl-Z
        shellModes.c_cc[VINTR] = 0x03;  // Ctrl-C
        ::tcsetattr(terminal, TCSANOW, &shellModes);

        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            for (int signalNumber : {SIGTTOU, SIGTTIN, SIGTSTP})
                ::signal(signalNumber, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(terminal, 0);
            ::dup2(output, 1);
            ::dup2(output, 2);
            if (terminal > 2)
                ::close(terminal);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::setpgid(job, job);
        Send(reports, kJobStarted, job);
        for (;;) {
            pollfd entry{words, POLLIN, 0};
            if (::poll(&entry, 1, 5) == 1) {
                char word = 0;
                if (::read(words, &word, 1) != 1) {
                    ::kill(job, SIGKILL);  // the test went
                } else if (word == 'f') {
                    ::tcsetpgrp(terminal, job);
                    ::kill(-job, SIGCONT);
                } else if (word == 'b') {
                    ::kill(-job, SIGCONT);
                }
            }
            int status = 0;
            if (::waitpid(job, &status, WNOHANG | WUNTRACED) != job)
                continue;
            if (WIFSTOPPED(status)) {
                if (::tcgetpgrp(terminal) == job) {
                    ::tcsetpgrp(terminal, ::getpgrp());
                    ::tcsetattr(terminal, TCSANOW, &shellModes);
                }
                Send(reports, kJobStopped, WSTOPSIG(status));
            } else if (WIFEXITED(status)) {
                Send(reports, kJobExited, WEXITSTATUS(status));
                ::_exit(0);
            } else if (WIFSIGNALED(status)) {
                Send(reports, kJobKilled, WTERMSIG(status));
                ::_exit(0);
            }
        }
    }
    static void Send(int reports, int kind, int value)
    {
        const Report report{kind, value};
        if (::write(reports, &report, sizeof report) != static_cast<ssize_t>(sizeof report))
            ::_exit(125);
    }

    pid_t m_shell = -1;
    pid_t m_job = -1;
    int m_words = -1;
    int m_reports = -1;
    int m_exitCode = kNotEnded;
    std::vector<int> m_stops;
};
