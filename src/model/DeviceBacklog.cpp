/*
 * Keeps one record per ring under a single mutex: the data thread writes with Note, and Text and
 * Get read. Notes are numbered without a break across runs, so Clear only moves the start of the
 * run and a reader's Seen stays comparable. Text works out each ring's figures under the lock and
 * builds the string after releasing it.
 */
#include "DeviceBacklog.h"

#include <algorithm>

void CDeviceBacklog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_devices) {
        Device& device = entry.second;
        device.run = Figures{};
        device.runStart = device.notes;
        // Marks that the run has no first step yet; the next Note replaces it with that step's
        // waits.
        device.runStartWaitedUs = -1;
    }
}

void CDeviceBacklog::Note(const std::string& device, int delivered, int resampled, int64_t waitedUs)
{
    if (resampled < 0)
        return;
    // Never negative: delivered 120 and resampled 117 give 3, while a resampled ahead of delivered
    // gives 0.
    const int backlog = std::max(0, delivered - resampled);
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& entry = m_devices[device];
    entry.run.now = backlog;
    entry.run.most = std::max(entry.run.most, backlog);
    entry.history[entry.notes % kHistory] = backlog;
    ++entry.notes;
    // The waits before the run's first step are not the run's; they count from the step before it on.
    if (entry.runStartWaitedUs < 0)
        entry.runStartWaitedUs = waitedUs;
    entry.waitedUs = waitedUs;
}

CDeviceBacklog::Figures CDeviceBacklog::Get(const std::string& device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_devices.find(device);
    return found != m_devices.end() ? found->second.run : Figures{};
}

int CDeviceBacklog::MostSince(const Device& device, uint64_t since)
{
    // Notes older than the last kHistory are overwritten: after 3000 notes the oldest kept is
    // 1976. A reader last told at 2990 gets the most of 2990 to 2999, and one told at 3000 gets 0.
    const uint64_t kept = device.notes > static_cast<uint64_t>(kHistory) ? device.notes - kHistory : 0;
    int most = 0;
    for (uint64_t note = std::max({since, device.runStart, kept}); note < device.notes; ++note)
        most = std::max(most, device.history[note % kHistory]);
    return most;
}

std::string CDeviceBacklog::Text(Seen& seen) const
{
    struct Told {
        const std::string* name;
        Figures run;
        int mostSince;
        int64_t waitedSinceUs;
        int64_t waitedInRunUs;
    };
    std::vector<Told> told;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [name, device] : m_devices) {
            if (device.notes == device.runStart)
                continue;
            SeenRing& upTo = seen[name];
            // The later of the two marks counts: seen up to 500, run started at 800 and 950 now
            // gives 150, so waits from before the run stay out.
            const int64_t waitedFrom = std::max(upTo.waitedUs, device.runStartWaitedUs);
            told.push_back({&name, device.run, MostSince(device, upTo.notes), device.waitedUs - waitedFrom,
                            device.waitedUs - device.runStartWaitedUs});
            // Moved only after this ring's figures are taken, since they are measured from the old
            // mark.
            upTo = SeenRing{device.notes, device.waitedUs};
        }
    }
    // The names stay: a device once noted is never forgotten.
    std::string text;
    for (const Told& ring : told) {
        if (!text.empty())
            text += "; ";
        text += *ring.name + " " + std::to_string(ring.run.now) + " " + std::to_string(ring.mostSince) + " " +
                std::to_string(ring.run.most) + " " + std::to_string(ring.waitedSinceUs) + " " +
                std::to_string(ring.waitedInRunUs);
    }
    return text;
}

std::string CDeviceBacklog::Text() const
{
    Seen nothing;
    return Text(nothing);
}
