// What the tests of the data files share: whole files of a test's folder, written and read as bytes, a failure
// as the core tells it, and a work done on a disk that fails one call of a chosen file (FailingRead, linked into
// the test).
#pragma once

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace datafilestest {

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's bytes; empty where it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The failure and every failure nested in it, as the core tells them.
inline std::string Told(const Poco::Exception& failure)
{
    std::string text = failure.message();
    for (const Poco::Exception* inner = failure.nested(); inner != nullptr; inner = inner->nested())
        text += " - " + inner->message();
    return text;
}

// The outcome of a work whose call numbered number (from 1) of the entries named name fails as failure names it
// (FailingRead's TVK_TEST_FAIL_READ_AS: "stat" a look, "open" an open, "short" a read that gives half its bytes,
// "" a read), with EIO: what the work gives when it ends, else "raised: " and what it raised. It runs in a process
// of its own, as the failing disk counts every call of the process; prepare runs there before the disk starts to
// fail, and the environment holds what else the process is to do (a preloaded swap).
inline std::string WithFailingCall(const std::string& root, const std::string& name, const std::string& failure,
                                   int number, const std::function<void()>& prepare,
                                   const std::function<std::string()>& work,
                                   const std::map<std::string, std::string>& environment = {})
{
    const std::string failing = root + "/failing", outcome = root + "/outcome";
    ::unlink(outcome.c_str());
    const pid_t child = ::fork();
    if (child == 0) {
        std::string told;
        try {
            prepare();
            for (const auto& variable : environment)
                ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
            ::setenv("TVK_TEST_FAIL_READ_OF", name.c_str(), 1);
            ::setenv("TVK_TEST_FAIL_READ_AS", failure.c_str(), 1);
            ::setenv("TVK_TEST_FAIL_READ_AT", std::to_string(number).c_str(), 1);
            ::setenv("TVK_TEST_FAIL_READ_WHILE", failing.c_str(), 1);
            WriteFile(failing, "");
            told = work();
        } catch (const Poco::Exception& e) {
            told = "raised: " + Told(e);
        }
        ::unlink(failing.c_str());
        WriteFile(outcome, told);
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status)) << "the work ended the process";
    return ReadFile(outcome);
}

}  // namespace datafilestest
