// The channels' settings one whole load of a configuration file (cfg_zav.xml, a stored header.xml) makes. Each
// channel starts from what the core itself gives it, never from what an earlier load gave it: a live run after a
// Preview or a re-evaluation converts as its own configuration says, and an evaluation converts a channel that
// header.xml does not list raw. Within the load, each <Channel> element applies on top of what the elements before
// it gave. The channels take their settings only once the whole load has been applied, each in one step: a load
// that fails changes no channel, and none converts raw meanwhile.
#pragma once

#include "Channel.h"

#include "core/ObjectCollection.h"

#include <map>

class CLoadedChannelSettings {
public:
    // The channel's setting in this load, for the next of its elements to apply to.
    S_ChannelSetting& Of(const CChannel& channel);
    // Every channel of the collection takes its setting of this load; one the load did not list takes what the core
    // gives it.
    void GiveEach(CObjectCollection<CChannel>& channels) const;

private:
    std::map<const CChannel*, S_ChannelSetting> m_settings;
};
