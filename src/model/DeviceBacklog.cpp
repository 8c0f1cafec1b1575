#include "DeviceBacklog.h"

#include <algorithm>

void CDeviceBacklog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_devices) {
        Device& device = entry.second;
        device.run = Figures{};
        device.runStart = device.notes;
    }
}

void CDeviceBacklog::Note(const std::string& device, int delivered, int resampled)
{
    if (resampled < 0)
        return;
    const int backlog = std::max(0, delivered - resampled);
    std::lock_guard<std::mutex> lock(m_mutex);
    Device& entry = m_devices[device];
    entry.run.now = backlog;
    entry.run.most = std::max(entry.run.most, backlog);
    entry.history[entry.notes % kHistory] = backlog;
    ++entry.notes;
}

CDeviceBacklog::Figures CDeviceBacklog::Get(const std::string& device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_devices.find(device);
    return found != m_devices.end() ? found->second.run : Figures{};
}

int CDeviceBacklog::MostSince(const Device& device, uint64_t since)
{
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
    };
    std::vector<Told> told;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [name, device] : m_devices) {
            if (device.notes == device.runStart)
                continue;
            uint64_t& upTo = seen[name];
            told.push_back({&name, device.run, MostSince(device, upTo)});
            upTo = device.notes;
        }
    }
    // The names stay: a device once noted is never forgotten.
    std::string text;
    for (const Told& device : told) {
        if (!text.empty())
            text += "; ";
        text += *device.name + " " + std::to_string(device.run.now) + " " + std::to_string(device.mostSince) + " " +
                std::to_string(device.run.most);
    }
    return text;
}

std::string CDeviceBacklog::Text() const
{
    Seen nothing;
    return Text(nothing);
}
