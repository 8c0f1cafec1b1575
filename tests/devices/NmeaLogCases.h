// Test cases over the real receiver logs (NmeaLogFiles.h) in a checkout without the peers folder beside it:
// each such case starts with TVK_NEED_NMEA_LOGS(), which skips it, naming the folder looked in, or fails it
// where TVK_REQUIRE_PEER_LOGS asks for the logs (CI). A program that skipped cases so and failed none ends
// with kSkippedExitCode, which its registration (SKIP_RETURN_CODE) turns into a test that ctest shows as
// skipped: a run without the logs says so in its summary instead of passing as if it had read them.
#pragma once

#include "NmeaLogFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace NmeaLogCases {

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

// The first skipped case arranges the exit code; a program that read its logs keeps GoogleTest's own.
inline void NoteSkipped()
{
    static bool noted = false;
    if (noted)
        return;
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkippedExit);  // GoogleTest deletes it
    noted = true;
}

}  // namespace NmeaLogCases

// A macro because GTEST_SKIP and FAIL end the case only from its own body.
#define TVK_NEED_NMEA_LOGS()                                                                                    \
    do {                                                                                                        \
        const std::string tvkMissingLogs = NmeaLogFiles::MissingLogs();                                         \
        if (!tvkMissingLogs.empty()) {                                                                          \
            if (NmeaLogFiles::LogsRequired())                                                                   \
                FAIL() << tvkMissingLogs << " (TVK_REQUIRE_PEER_LOGS is set: the logs are required)";           \
            NmeaLogCases::NoteSkipped();                                                                        \
            GTEST_SKIP() << "this case reads the real receiver logs and is skipped: " << tvkMissingLogs         \
                         << " (TVK_REQUIRE_PEER_LOGS=1 turns the skip into a failure)";                         \
        }                                                                                                       \
    } while (false)
