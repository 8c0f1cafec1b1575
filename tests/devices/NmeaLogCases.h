// Test cases over the real receiver logs (NmeaLogFiles.h) in a checkout without the peers folder beside it:
// each such case starts with TVK_NEED_NMEA_LOGS(), which skips it, naming the folder looked in, or fails it
// where TVK_REQUIRE_PEER_LOGS asks for the logs (CI). A program that skipped cases so and failed none ends
// with kSkippedExitCode, which its registration (SKIP_RETURN_CODE) turns into a test that ctest shows as
// skipped: a run without the logs says so in its summary instead of passing as if it had read them.
#pragma once

#include "NmeaLogFiles.h"
#include "support/SkippedCases.h"

#include <gtest/gtest.h>

#include <string>

namespace NmeaLogCases {

// The exit code and its arrangement are those of every skipped case (support/SkippedCases.h).
constexpr int kSkippedExitCode = SkippedCases::kSkippedExitCode;

inline void NoteSkipped()
{
    SkippedCases::NoteSkipped();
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
