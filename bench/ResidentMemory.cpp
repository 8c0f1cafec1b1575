/*
 * Reads a process's memory from the kernel's status text and can wait for it to drop and settle.
 * Both plain readings scan that text for one key through StatusMb. ResidentMbOnceFallen polls in
 * two phases, first for the fall and then for level readings.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Less than what a program gives back at once, more than a resting program's pages move.
constexpr double kFallenMb = 1.0;
constexpr double kSteadyMb = 0.1;
constexpr auto kReadingPause = std::chrono::milliseconds(100);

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
        // The kernel counts in units of 1024 bytes: 51200 gives 50 MB.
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

FallenMemory ResidentMbOnceFallen(pid_t pid, double heldMb, std::chrono::steady_clock::time_point deadline)
{
    FallenMemory memory{ResidentMb(pid), false};
    while (memory.mb > heldMb - kFallenMb && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kReadingPause);
        memory.mb = ResidentMb(pid);
    }
    memory.fell = memory.mb <= heldMb - kFallenMb;
    // Starting from heldMb forces at least one more reading after the fall. From 300 held,
    // readings of 280, 260 and 259.95 end here; the deadline bounds only the first loop.
    for (double lastMb = heldMb; memory.fell && lastMb - memory.mb > kSteadyMb;) {
        std::this_thread::sleep_for(kReadingPause);
        lastMb = memory.mb;
        memory.mb = ResidentMb(pid);
    }
    return memory;
}
