// The environment of a core on a slow disk: SlowFileAccess, preloaded, delays every read and write of a file
// under the folder given (tests that use it are built with TVK_SLOW_FILE_ACCESS), as on a loaded network
// share; a replay of a short measurement then lasts seconds, as a long measurement's does. Or one thread of
// the core holds the bytes of a file it read for a while, at a moment the test learns.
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

// One thread of the core (by its name) reading the file at path slowly: each read() of it takes delayMs
// after the bytes came, and markPath is created as each such delay begins.
inline std::map<std::string, std::string> SlowReadsOfThread(const std::string& path, const std::string& thread,
                                                            int delayMs, const std::string& markPath)
{
    std::map<std::string, std::string> environment = SlowDiskUnder(path, delayMs);
    environment["TVK_TEST_SLOW_THREAD"] = thread;
    environment["TVK_TEST_SLOW_AFTER"] = "1";
    environment["TVK_TEST_SLOW_MARK"] = markPath;
    return environment;
}

// SlowReadsOfThread, but only while a file of path switchPath exists: the reads before it pass at once.
inline std::map<std::string, std::string> SlowReadsOfThreadWhile(const std::string& path, const std::string& thread,
                                                                 int delayMs, const std::string& markPath,
                                                                 const std::string& switchPath)
{
    std::map<std::string, std::string> environment = SlowReadsOfThread(path, thread, delayMs, markPath);
    environment["TVK_TEST_SLOW_WHILE"] = switchPath;
    return environment;
}

}  // namespace realcore

#endif
