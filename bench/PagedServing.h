// A GUI paging through an opened measurement: every signal of its info over all its steps, each asked on from
// where a reply that could not carry the rest ended, and what the core spent on it. The same pass is made in
// two ways that serve the same values: in whole ranges, where a camera profile fills replies of up to 20 MB,
// and in ranges small enough that every reply stays well under 1 MB. Their processor times tell what large
// replies cost beyond the values they carry. A pass may pause between replies, as a person paging through
// profiles does: what the core spends then shows whether it served each reply in the room of the last one.
#pragma once

#include "CoreOperator.h"

#include "messages/CommonApp.pb.h"

#include <string>
#include <sys/types.h>

struct PagedServingCost {
    double processorSeconds = 0.0;  // of every thread of the core during the pass
    long long pageFaults = 0;       // those the memory itself served (fresh pages)
    long long replyBytes = 0;       // the payloads of the replies
    long long values = 0;           // the entries of the value fields, one a step for most signals
    int replies = 0;
    long long largestReplyBytes = 0;
    // The replies larger than the 1 MB a connection keeps at rest, each from its request to the next one, in
    // the processor time of the connections' threads, which serve them (the core's other threads spend some
    // 10 ms a second at rest, which would hide a reply's own cost in a pause between replies): the room they
    // need is the one a connection keeps until its GUI is idle.
    int largeReplies = 0;
    long long largeReplyBytes = 0;
    double largeRepliesProcessorSeconds = 0.0;
    long long largeRepliesPageFaults = 0;
};

enum class PagedRanges {
    Whole,  // each signal's whole range in one request, asked on from where a reply ended
    Small,  // each signal in ranges whose replies stay under half a megabyte
};

// One pass over every signal of the info that has steps, with pauseSeconds between a reply and the next request.
// False, saying so on standard error, when an answer did not come, named another signal or did not move on: a
// pass that serves less than it asked measures nothing.
bool ServePaged(CoreOperator& gui, pid_t core, const zav::protobuf::ResponseMeasurementInfo& info,
                PagedRanges ranges, PagedServingCost& cost, double pauseSeconds = 0.0);
