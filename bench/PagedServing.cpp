#include "PagedServing.h"

#include "ThreadUsage.h"
#include "support/ReplyParts.h"

#include "messages/MessageCodes.pb.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pb = zav::protobuf;

namespace {

// Well under the 1 MB above which a connection keeps a reply's room until its GUI is idle.
constexpr long long kSmallReplyBytes = 512 * 1024;
// The first range of a signal in small replies, from which the bytes of its steps are learnt.
constexpr uint64_t kProbeSteps = 8;

// The entries of the value fields; a SignalData fills only the one of its type.
long long ValueEntries(const pb::SignalData& data)
{
    const google::protobuf::Reflection* reflection = data.GetReflection();
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(data, &fields);
    long long entries = 0;
    for (const google::protobuf::FieldDescriptor* field : fields)
        if (field->is_repeated())
            entries += reflection->FieldSize(data, field);
    return entries;
}

pb::RequestSignalData RangeOf(const pb::SignalKey& key, uint64_t first, uint64_t last)
{
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = key;
    range->set_startindex(first);
    range->set_stopindex(last);
    return request;
}

bool Refused(const pb::SignalKey& key, uint64_t first, const char* what)
{
    std::fprintf(stderr, "core bench: the evaluation core %s %s:%s asked from step %llu\n", what,
                 key.domain().c_str(), key.signalid().c_str(), static_cast<unsigned long long>(first));
    return false;
}

// One signal over all its steps, range after range.
bool ServeSignal(CoreOperator& gui, const pb::SignalInfo& signal, PagedRanges ranges, PagedServingCost& cost)
{
    const pb::SignalKey& key = signal.signalkey();
    const uint64_t last = signal.numberofsamples() - 1;
    uint64_t window = ranges == PagedRanges::Whole ? signal.numberofsamples() : kProbeSteps;
    for (uint64_t first = 0; first <= last;) {
        const uint64_t to = std::min(last, first + window - 1);
        pb::ResponseSignalData reply;
        if (!gui.Ask(pb::mc_RequestSignalData, RangeOf(key, first, to), pb::mc_ResponseSignalData, reply))
            return Refused(key, first, "did not serve");
        if (reply.signaldata_size() != 1 || reply.signaldata(0).signalkey().signalid() != key.signalid())
            return Refused(key, first, "answered with another signal");
        const long long bytes = static_cast<long long>(reply.ByteSizeLong());
        cost.replyBytes += bytes;
        cost.largestReplyBytes = std::max(cost.largestReplyBytes, bytes);
        cost.values += ValueEntries(reply.signaldata(0));
        ++cost.replies;
        const int64_t askOn = realcore::StepToAskOnFrom(reply);
        if (askOn >= 0 && static_cast<uint64_t>(askOn) <= first)
            return Refused(key, first, "moved on from nowhere on");
        const uint64_t next = askOn >= 0 ? static_cast<uint64_t>(askOn) : to + 1;
        if (ranges == PagedRanges::Small)
            window = std::max<uint64_t>(1, static_cast<uint64_t>(kSmallReplyBytes) * (next - first) /
                                               static_cast<uint64_t>(std::max(1LL, bytes)));
        first = next;
    }
    return true;
}

}  // namespace

bool ServePaged(CoreOperator& gui, pid_t core, const pb::ResponseMeasurementInfo& info, PagedRanges ranges,
                PagedServingCost& cost)
{
    cost = PagedServingCost();
    const ThreadUsage before = ThreadsUsage(core, "");
    for (const pb::SignalInfo& signal : info.signalinfo())
        if (signal.numberofsamples() > 0 && !ServeSignal(gui, signal, ranges, cost))
            return false;
    const ThreadUsage after = ThreadsUsage(core, "");
    if (!before.read || !after.read) {
        std::fprintf(stderr, "core bench: the evaluation core's threads could not be read\n");
        return false;
    }
    cost.processorSeconds = after.processorSeconds - before.processorSeconds;
    cost.pageFaults = after.pageFaults - before.pageFaults;
    return true;
}
