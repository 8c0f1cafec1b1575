#include "PagedServing.h"

#include "ThreadUsage.h"
#include "support/ReplyParts.h"

#include "messages/MessageCodes.pb.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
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

// The core's usage from one request to the next, each span charged to the reply of its request.
class ReplySpans {
public:
    ReplySpans(pid_t core, double pauseSeconds, PagedServingCost& cost)
        : m_core(core), m_pauseSeconds(pauseSeconds), m_cost(cost)
    {
    }

    // Before each request; false when the core's threads could not be read.
    bool BeforeRequest()
    {
        if (m_cost.replies > 0 && m_pauseSeconds > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(m_pauseSeconds));
        return Mark();
    }
    void Replied(long long bytes)
    {
        m_lastLarge = bytes > kRestReplyBytes;
        if (m_lastLarge) {
            ++m_cost.largeReplies;
            m_cost.largeReplyBytes += bytes;
        }
    }
    // After the last reply; false when the core's threads could not be read.
    bool End()
    {
        if (!Mark())
            return false;
        m_cost.processorSeconds = m_last.processorSeconds - m_first.processorSeconds;
        m_cost.pageFaults = m_last.pageFaults - m_first.pageFaults;
        return true;
    }

private:
    // What a connection keeps at rest: a larger reply keeps its room until the GUI is idle.
    static constexpr long long kRestReplyBytes = 1 << 20;
    // The threads of the GUI connections ("GUI-1", "GUI-2").
    static constexpr const char* kConnectionThreads = "GUI-";

    bool Mark()
    {
        const ThreadUsage now = ThreadsUsage(m_core, "");
        if (!now.read) {
            std::fprintf(stderr, "core bench: the evaluation core's threads could not be read\n");
            return false;
        }
        const ThreadUsage connections = ThreadsUsage(m_core, kConnectionThreads);
        if (!connections.read) {
            std::fprintf(stderr, "core bench: the evaluation core's connection threads could not be read\n");
            return false;
        }
        if (!m_first.read)
            m_first = now;
        else if (m_lastLarge) {
            m_cost.largeRepliesProcessorSeconds += connections.processorSeconds - m_lastConnections.processorSeconds;
            m_cost.largeRepliesPageFaults += connections.pageFaults - m_lastConnections.pageFaults;
        }
        m_last = now;
        m_lastConnections = connections;
        m_lastLarge = false;
        return true;
    }

    pid_t m_core;
    double m_pauseSeconds;
    PagedServingCost& m_cost;
    ThreadUsage m_first;
    ThreadUsage m_last;
    ThreadUsage m_lastConnections;
    bool m_lastLarge = false;
};

// One signal over all its steps, range after range.
bool ServeSignal(CoreOperator& gui, const pb::SignalInfo& signal, PagedRanges ranges, ReplySpans& spans,
                 PagedServingCost& cost)
{
    const pb::SignalKey& key = signal.signalkey();
    const uint64_t last = signal.numberofsamples() - 1;
    uint64_t window = ranges == PagedRanges::Whole ? signal.numberofsamples() : kProbeSteps;
    for (uint64_t first = 0; first <= last;) {
        const uint64_t to = std::min(last, first + window - 1);
        pb::ResponseSignalData reply;
        if (!spans.BeforeRequest())
            return false;
        if (!gui.Ask(pb::mc_RequestSignalData, RangeOf(key, first, to), pb::mc_ResponseSignalData, reply))
            return Refused(key, first, "did not serve");
        if (reply.signaldata_size() != 1 || reply.signaldata(0).signalkey().signalid() != key.signalid())
            return Refused(key, first, "answered with another signal");
        const long long bytes = static_cast<long long>(reply.ByteSizeLong());
        spans.Replied(bytes);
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
                PagedServingCost& cost, double pauseSeconds)
{
    cost = PagedServingCost();
    ReplySpans spans(core, pauseSeconds, cost);
    for (const pb::SignalInfo& signal : info.signalinfo())
        if (signal.numberofsamples() > 0 && !ServeSignal(gui, signal, ranges, spans, cost))
            return false;
    return spans.End();
}
