// How far the data thread is behind the devices, and what others cost the rings' writers: for each device
// ring, the records its device thread had delivered beyond those the data thread's newest step took when it
// made it, and the time the ring's writer had waited in all to hand its records over (for the lock of every
// ring's writers, for a slot's readers); the data thread's own step ring is noted under its domain's name,
// with no backlog. It is noted at every step and read by the GUI connections while the data thread goes on (a
// measurement's health: a backlog that nears the ring's size loses samples, and a device thread that waits
// does not read its device); it is told through the custom data "ProcessingBacklog" and logged at the stop.
// A connection that asks again and again learns the most and the waits since it asked last, however seldom
// it asks, as long as no more than kHistory steps were made in between.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CDeviceBacklog {
public:
    // The steps of which each device's backlog is kept for the readers.
    static constexpr int kHistory = 1024;

    struct Figures {
        int now = 0;
        int most = 0;
    };
    // What a reader has seen of a ring: the count of notes and the waits up to which it was told.
    struct SeenRing {
        uint64_t notes = 0;
        int64_t waitedUs = 0;
    };
    using Seen = std::map<std::string, SeenRing>;

    // A run starts with no backlog; what a reader has not asked for of the run before is not told.
    void Clear();
    // The device's ring held records up to delivered when the data thread's newest step took them up to
    // resampled, and its writers had waited waitedUs in all (CDataObjectBuffer::GetWriterWaitedUs); a step that
    // took none of the device's records (resampled -1) changes nothing.
    void Note(const std::string& device, int delivered, int resampled, int64_t waitedUs);
    // The figures of the run for the device, zero for one never noted.
    Figures Get(const std::string& device) const;
    // Every ring noted in this run, in name order, as "<ring> <now> <most since seen> <most of the run>
    // <microseconds waited since seen> <microseconds waited in the run>", separated by "; "
    // ("BRX01 3 12 17 40 950; TVK 0 0 0 0 120"); empty before the run's first step. Moves seen on.
    std::string Text(Seen& seen) const;
    // The same for a reader that never asked (the log at the stop).
    std::string Text() const;

private:
    struct Device {
        Figures run;
        uint64_t notes = 0;
        // The note count at the start of the run: older notes belong to another run.
        uint64_t runStart = 0;
        // The writers' waits in all as last noted, and at the first note of the run.
        int64_t waitedUs = 0;
        int64_t runStartWaitedUs = -1;
        // The backlog of note n is history[n % kHistory].
        std::vector<int> history = std::vector<int>(kHistory, 0);
    };
    // The most of the device's notes from since on (at most the last kHistory of them).
    static int MostSince(const Device& device, uint64_t since);

    // Held only to copy a few numbers in or out: the data thread never waits for a reader's formatting.
    // Devices are added, never removed, so a name read under it stays valid.
    mutable std::mutex m_mutex;
    std::map<std::string, Device> m_devices;
};
