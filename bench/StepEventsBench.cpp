// Reading the events of a crowded step as the saver and the kilometre module read them, once a step: a step whose
// list of ten is full, in an event buffer of 100,000 events whose newer ones stand on later steps, as a replay of many
// operator's events leaves it. The read is to cost what the step's own events cost, whatever follows them (the
// version before looked through every newer event of the buffer: a replay of 300,000 Notes over 4,476 steps took
// 16 to 18 s of CPU in it).
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "model/DataEvent.h"
#include "model/StepEvents.h"
#include "trolley/TVKDataVector.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kEventBufferRecords = 100000;

// An event buffer full of events, the first `own` of them on step 0 and the others on later steps, placed as the
// event processor places them: the step lists its first ten and names the newest beyond them, and each event beyond
// names the one before it on the step.
class CCrowdedStep {
public:
    explicit CCrowdedStep(int own)
    {
        m_layout.Init(1, 0);
        m_events.Init(new CDataEvent[kEventBufferRecords], kEventBufferRecords, true, &m_layout);
        for (int index = 0; index < kEventBufferRecords; ++index) {
            const int reserved = m_events.Reserve();
            auto* event = dynamic_cast<CDataEvent*>(m_events.Get(reserved));
            event->Reset();
            event->SetAbsIndex(reserved);
            event->Content().symbol = "Note";
            event->Content().sampleIndex = index < own ? 0 : 1 + index / 67;
            if (index < own) {
                event->Content().previousOnStep = StepEvents::PreviousBeyondTheList(m_step);
                StepEvents::Attach(m_step, index);
            }
            m_events.Commit(reserved);
        }
    }

    const CDataVector& Step() const { return m_step; }
    const CDataVectorBuffer& Events() const { return m_events; }

private:
    CDataVectorInfo m_layout;
    CDataVectorBuffer m_events;
    CTVKDataVector m_step;
};

void BM_EventsOfACrowdedStep(benchmark::State& state)
{
    const int own = static_cast<int>(state.range(0));
    const auto crowded = std::make_unique<CCrowdedStep>(own);
    for (auto _ : state) {
        int read = 0;
        StepEvents::ForEach(crowded->Step(), crowded->Events(), [&](int) { ++read; });
        benchmark::DoNotOptimize(read);
        if (read != own)
            state.SkipWithError("a step's event was passed over");
    }
    state.SetItemsProcessed(state.iterations() * own);
}

}  // namespace

BENCHMARK(BM_EventsOfACrowdedStep)->Arg(11)->Arg(67)->Arg(1000);

BENCHMARK_MAIN();
