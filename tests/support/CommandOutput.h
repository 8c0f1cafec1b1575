// Runs a shell command line and keeps what it printed on standard output and error, for tests that run a
// program the way a reader of the README runs it.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace realcore {

struct CommandOutput {
    int exitCode = -1;
    std::string text;
};

inline CommandOutput RunCommand(const std::string& commandLine)
{
    CommandOutput result;
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.text.append(chunk, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The text in single quotes for the shell.
inline std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace realcore
