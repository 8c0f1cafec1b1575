// The real receiver logs of the peers folder (nmea/): where they are, whether they are there, and their data
// without the '#' comment lines of their header. Shared by the NMEA parser and GPS reader tests, the fuzz
// target's seeds and the benchmark; NmeaLogCases.h turns missing logs into skipped cases.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace NmeaLogFiles {

// TVK_SHARED_DIR as the test registration sets it, else the shared folder next to the repository.
inline std::filesystem::path LogFolder()
{
    if (const char* shared = std::getenv("TVK_SHARED_DIR"))
        return std::filesystem::path(shared) / "peers" / "nmea";
#ifdef TVK_REPO_DIR
    return std::filesystem::path(TVK_REPO_DIR) / ".." / "shared" / "peers" / "nmea";
#else
    return std::filesystem::path("..") / "shared" / "peers" / "nmea";
#endif
}

// Every "*.log" of the folder, sorted by name. A missing folder, or one without logs, throws
// std::runtime_error: a test that loops over the logs must not pass without having read one.
inline std::vector<std::filesystem::path> AllLogs()
{
    std::vector<std::filesystem::path> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), error)) {
        if (entry.path().extension() == ".log")
            logs.push_back(entry.path());
    }
    if (logs.empty())
        throw std::runtime_error("NmeaLogFiles - no receiver log (*.log) in " + LogFolder().string() +
                                 (error ? ": " + error.message() : std::string()) +
                                 "; the peers folder belongs beside the repository, or TVK_SHARED_DIR names "
                                 "the folder that holds it");
    std::sort(logs.begin(), logs.end());
    return logs;
}

// Why the logs cannot be read (AllLogs' complaint, naming the folder looked in), or "" when there are some.
inline std::string MissingLogs()
{
    try {
        AllLogs();
        return std::string();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// TVK_REQUIRE_PEER_LOGS set (to anything but "" or "0"): a run without the logs is a failure, not a skip.
// CI sets it, so that it never passes on the tests over the logs without having read them.
inline bool LogsRequired()
{
    const char* required = std::getenv("TVK_REQUIRE_PEER_LOGS");
    return required != nullptr && *required != '\0' && std::string(required) != "0";
}

// The whole file; one that cannot be opened throws std::runtime_error.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("NmeaLogFiles - cannot open the receiver log " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes a receiver sent: the file without its lines that start with '#', line ends kept as they are.
inline std::string ReadLogData(const std::filesystem::path& path)
{
    const std::string file = ReadFile(path);
    std::string data;
    data.reserve(file.size());
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find('\n', start);
        end = end == std::string::npos ? file.size() : end + 1;
        if (file[start] != '#')
            data.append(file, start, end - start);
        start = end;
    }
    return data;
}

}  // namespace NmeaLogFiles
