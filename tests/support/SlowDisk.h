// The environment of a core on a slow disk: SlowFileAccess, preloaded, delays every read and write of a file
// under the folder given (tests that use it are built with TVK_SLOW_FILE_ACCESS), as on a loaded network
// share; a replay of a short measurement then lasts seconds, as a long measurement's does.
#pragma once

#ifdef TVK_SLOW_FILE_ACCESS

#include <cstdlib>
#include <map>
#include <string>

namespace realcore {

// folder: a path prefix ending in '/'; delayMs: the delay of each read and write under it.
inline std::map<std::string, std::string> SlowDiskUnder(const std::string& folder, int delayMs)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_SLOW_FILE_ACCESS},
            {"TVK_TEST_SLOW_UNDER", folder},
            {"TVK_TEST_SLOW_MS", std::to_string(delayMs)},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}

}  // namespace realcore

#endif
