// A GUI that reads the whole live ring of a running measurement as fast as the core answers it: every held step
// of both cameras' profiles (stored and computed) and of a one-value signal, asked for at once and asked on
// where a reply was cut to fit its frame. The heaviest reading a GUI does, which the tests keep up while the
// core measures, starts and stops.
#pragma once

#include "GuiLink.h"
#include "ReplyParts.h"
#include "ServedRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace realcore {

inline const std::vector<std::string>& WholeRingSignals()
{
    static const std::vector<std::string> signals = {"pPowerProfileRight", "pPowerProfileLeft", "PowerProfileRight",
                                                     "PowerProfileLeft", "ln"};
    return signals;
}

// Every held step of the ring's signals read once; the steps served (0 when the ring holds none).
inline int64_t ReadTheWholeRing(GuiLink& gui)
{
    pb::RequestBufferedSignalRanges held;
    for (const std::string& signal : WholeRingSignals())
        *held.add_signalkeys() = TrackSignalKey(signal);
    pb::ResponseBufferedSignalDataRanges ranges;
    if (!gui.Ask(pb::mc_RequestBufferedSignalRanges, held, pb::mc_ResponseBufferedSignalDataRanges, ranges))
        return 0;
    pb::RequestSignalData request = RequestOfHeldRanges(ranges);
    int64_t served = 0;
    for (int part = 0; part < 20 && request.signaldataranges_size() > 0; ++part) {
        pb::ResponseSignalData reply;
        if (!gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply))
            return served;
        for (const pb::SignalData& data : reply.signaldata()) {
            ServedRecords records;
            AddServedRecords(data, records);
            served += static_cast<int64_t>(records.size());
        }
        pb::RequestSignalData rest;
        if (!AskOnWhereItEnded(request, reply, rest))
            break;
        request = rest;
    }
    return served;
}

}  // namespace realcore
