// The real receiver logs of the peers folder (nmea/): where they are, and their data without the '#'
// comment lines of their header. Shared by the NMEA parser and GPS reader tests, the fuzz target's seeds
// and the benchmark.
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
