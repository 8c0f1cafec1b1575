// A case that cannot run on this machine (no way to make a folder read-only, no Python without protobuf, no
// bind mount) is skipped, saying why, and its program then ends with kSkippedExitCode, which every test's
// registration (SKIP_RETURN_CODE in cmake/TvkTargets.cmake) turns into a test that ctest shows as skipped, not
// passed. Where TVK_REQUIRE_MACHINE_CASES is set (CI), such a case is a failure instead: CI never passes with a
// case it requires left unrun. A preparation that fails is no reason to skip: it fails its cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SkippedCases {

// automake's code for "skipped"; no sanitizer or GoogleTest ends a program with it.
constexpr int kSkippedExitCode = 77;

// Ends the program with kSkippedExitCode when every case passed or was skipped. A failure keeps
// GoogleTest's 1: a skip never hides one.
class SkippedExit : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unitTest) override
    {
        if (!unitTest.Passed())
            return;
        std::fflush(nullptr);
        std::exit(kSkippedExitCode);
    }
};

// The first skipped case arranges the exit code; a program that skipped nothing keeps GoogleTest's own.
inline void NoteSkipped()
{
    static bool noted = false;
    if (noted)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkippedExit);  // GoogleTest deletes it
    noted = true;
}

// TVK_REQUIRE_MACHINE_CASES set (to anything but "" or "0"): a case the machine cannot run is a failure.
inline bool MachineCasesRequired()
{
    const char* required = std::getenv("TVK_REQUIRE_MACHINE_CASES");
    return required != nullptr && *required != '\0' && std::strcmp(required, "0") != 0;
}

}  // namespace SkippedCases

// Skips the case for what the machine lacks, or fails it where CI requires it. A macro because GTEST_SKIP and
// FAIL end the case only from its own body.
#define TVK_SKIP_UNLESS_REQUIRED(reason)                                                                         \
    do {                                                                                                        \
        if (SkippedCases::MachineCasesRequired())                                                               \
            FAIL() << reason << " (TVK_REQUIRE_MACHINE_CASES is set: the case is required)";                    \
        SkippedCases::NoteSkipped();                                                                            \
        GTEST_SKIP() << reason << " (TVK_REQUIRE_MACHINE_CASES=1 turns the skip into a failure)";               \
    } while (false)
