// The parts of an answer to a RequestSignalData that one reply cannot carry: a reply cut to fit its frame names,
// as the last parameter of its failure reason, the step to ask on from, in the range of its last SignalData.
// Pure message work, shared by the tests and the benchmark that read whole rings.
#pragma once

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"

#include <algorithm>
#include <cstdint>

namespace realcore {

// The held ranges of a RequestBufferedSignalRanges answer as one request; ranges that hold no step are left out.
inline zav::protobuf::RequestSignalData RequestOfHeldRanges(const zav::protobuf::ResponseBufferedSignalDataRanges& held)
{
    zav::protobuf::RequestSignalData request;
    for (const zav::protobuf::SignalDataRange& range : held.signaldataranges())
        if (static_cast<int64_t>(range.startindex()) >= 0)
            *request.add_signaldataranges() = range;
    return request;
}

// Where a reply that could not carry all it was asked for ended: the step to ask on from, -1 when it was whole
// (-2 for a reason that names no step).
inline int64_t StepToAskOnFrom(const zav::protobuf::ResponseSignalData& reply)
{
    if (!reply.has_failurereason())
        return -1;
    const zav::protobuf::LocalizableMessage& reason = reply.failurereason();
    const int count = reason.parameters_size();
    return count > 0 && reason.parameters(count - 1).has_intparameter() ? reason.parameters(count - 1).intparameter()
                                                                        : -2;
}

// The request that asks on where the reply to request ended: the range it was cut in from the step the reason
// names, and the ranges after it. False when the reply was whole (or names no step).
inline bool AskOnWhereItEnded(const zav::protobuf::RequestSignalData& request,
                              const zav::protobuf::ResponseSignalData& reply, zav::protobuf::RequestSignalData& rest)
{
    const int64_t next = StepToAskOnFrom(reply);
    if (next < 0)
        return false;
    const int cut = std::max(reply.signaldata_size() - 1, 0);
    rest.Clear();
    for (int i = cut; i < request.signaldataranges_size(); ++i) {
        zav::protobuf::SignalDataRange range = request.signaldataranges(i);
        if (i == cut)
            range.set_startindex(static_cast<uint64_t>(next));
        *rest.add_signaldataranges() = range;
    }
    return rest.signaldataranges_size() > 0;
}

}  // namespace realcore
