// A batch processor run on a measurement of a data folder, to its end, as the tests run it: with standard
// error apart, optionally killed at a chosen rename or unlink in the measurement's folder (KillAtFileCall,
// preloaded; tests that use it are built with TVK_KILL_AT_FILE_CALL), or as another user.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"

#include <Poco/File.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace realcore {

constexpr int kBatchRunTimeoutMs = 120000;

struct BatchRun {
    int exitCode;
    std::string errors;
    std::string output;
};

inline BatchRun RunBatch(const CoreDataFolder& folder, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         const std::string& input = "/dev/null", const CoreUser& user = CoreUser::Own())
{
    CoreProcess batch(folder, "/proc", environment, arguments, CoreProcess::kNoFileSizeLimit, true, input, user);
    const int exitCode = batch.WaitForExit(kBatchRunTimeoutMs);
    return {exitCode, batch.ErrorOutput(), batch.Output()};
}

// A copy of a measurement folder in data/ under the measurement's name with the suffix; the copy's name.
inline std::string CopyOf(const CoreDataFolder& folder, const std::string& measurement, const std::string& suffix)
{
    const std::string name = measurement + suffix;
    Poco::File(folder.Path("data/" + measurement)).copyTo(folder.Path("data/" + name));
    return name;
}

#ifdef TVK_KILL_AT_FILE_CALL
// The environment of a batch processor killed in place of its n-th rename or unlink in the measurement's
// folder.
inline std::map<std::string, std::string> KilledAtCall(const CoreDataFolder& folder, const std::string& measurement,
                                                       int call)
{
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", TVK_KILL_AT_FILE_CALL},
            {"TVK_TEST_KILL_UNDER", folder.Path("data/" + measurement + "/")},
            {"TVK_TEST_KILL_AT_CALL", std::to_string(call)},
            // The address sanitizer wants its runtime first among the libraries; the preloaded one uses none.
            {"ASAN_OPTIONS",
             std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
}
#endif

}  // namespace realcore
