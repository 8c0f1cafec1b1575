#include "ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

double StatusMb(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        double kilobytes = 0.0;
        fields >> kilobytes;
        return kilobytes / 1024.0;
    }
    return -1.0;
}

}  // namespace

double ResidentMb(pid_t pid)
{
    return StatusMb(pid, "VmRSS:");
}

double PeakResidentMb(pid_t pid)
{
    return StatusMb(pid, "VmHWM:");
}
