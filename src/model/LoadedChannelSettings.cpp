/*
 * Collects settings per channel, keyed by the channel's address, and hands them out together at
 * the end.
 */
#include "LoadedChannelSettings.h"

S_ChannelSetting& CLoadedChannelSettings::Of(const CChannel& channel)
{
    // The returned reference stays valid while other channels are added, because a std::map does
    // not move its entries.
    auto found = m_settings.find(&channel);
    if (found == m_settings.end())
        found = m_settings.emplace(&channel, channel.BuiltIn()).first;
    return found->second;
}

void CLoadedChannelSettings::GiveEach(CObjectCollection<CChannel>& channels) const
{
    for (int i = 0; i < channels.count; ++i) {
        CChannel* channel = channels.items[i];
        if (channel == nullptr)
            continue;
        const auto found = m_settings.find(channel);
        channel->Take(found != m_settings.end() ? found->second : channel->BuiltIn());
    }
}
