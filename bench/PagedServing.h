// A GUI paging through an opened measurement: every signal of its info over all its steps, each asked on from
// where a reply that could not carry the rest ended, and what the core spent on it. The same pass is made in
// two ways that serve the same values: in whole ranges, where a camera profile fills replies of up to 20 MB,
// and in ranges small enough that every reply stays well under 1 MB. Their processor times tell what large
// replies cost beyond the values they carry.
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
};

enum class PagedRanges {
    Whole,  // each signal's whole range in one request, asked on from where a reply ended
    Small,  // each signal in ranges whose replies stay under half a megabyte
};

// One pass over every signal of the info that has steps. False, saying so on standard error, when an answer
// did not come, named another signal or did not move on: a pass that serves less than it asked measures nothing.
bool ServePaged(CoreOperator& gui, pid_t core, const zav::protobuf::ResponseMeasurementInfo& info,
                PagedRanges ranges, PagedServingCost& cost);
