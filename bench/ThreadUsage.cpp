#include "ThreadUsage.h"

#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The fields of stat after the thread's name, which stands in parentheses and may hold blanks.
constexpr int kPageFaultsAfterName = 8;

std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The first number of schedstat: the time the thread ran, in nanoseconds.
bool ReadRunSeconds(const std::string& task, double& seconds)
{
    std::ifstream file(task + "/schedstat");
    unsigned long long nanoseconds = 0;
    if (!(file >> nanoseconds))
        return false;
    seconds = static_cast<double>(nanoseconds) / 1e9;
    return true;
}

// The minor page faults of stat: those that the memory itself served, no disk read.
bool ReadPageFaults(const std::string& task, long long& faults)
{
    const std::string stat = FirstLine(task + "/stat");
    const std::string::size_type nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < kPageFaultsAfterName && fields >> field; ++i) {
    }
    return static_cast<bool>(fields) && (std::istringstream(field) >> faults);
}

}  // namespace

ThreadUsage ThreadsUsage(pid_t pid, const std::string& namePrefix)
{
    ThreadUsage usage;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(tasks.c_str()), ::closedir);
    if (!folder)
        return usage;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string task = tasks + "/" + entry->d_name;
        if (entry->d_name[0] == '.' || FirstLine(task + "/comm").compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        double seconds = 0.0;
        long long faults = 0;
        if (!ReadRunSeconds(task, seconds) || !ReadPageFaults(task, faults))
            return usage;
        usage.processorSeconds += seconds;
        usage.pageFaults += faults;
    }
    usage.read = true;
    return usage;
}
