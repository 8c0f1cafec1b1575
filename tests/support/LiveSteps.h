// How far a running measurement has come, as a GUI sees it: the newest step of ln that the ring holds.
#pragma once

#include "GuiLink.h"
#include "ServedRecords.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <cstdint>

namespace realcore {

// The newest step the running measurement holds, -1 before one (or when the link broke).
inline int64_t NewestStep(GuiLink& gui)
{
    zav::protobuf::RequestBufferedSignalRanges request;
    *request.add_signalkeys() = TrackSignalKey("ln");
    zav::protobuf::ResponseBufferedSignalDataRanges reply;
    if (!gui.Ask(zav::protobuf::mc_RequestBufferedSignalRanges, request,
                 zav::protobuf::mc_ResponseBufferedSignalDataRanges, reply) ||
        reply.signaldataranges_size() != 1)
        return -1;
    return static_cast<int64_t>(reply.signaldataranges(0).stopindex());
}

}  // namespace realcore
