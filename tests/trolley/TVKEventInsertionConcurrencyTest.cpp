// Several GUI connections insert track events into the one GUI event ring at once, while the run stores them (the
// ring holds only so many events not stored yet, and refuses one more with its reason): every insertion gets an
// index of its own and its record is complete.

#include "TrolleyFixtures.h"

#include "model/DataEvent.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using namespace trolleytest;

namespace {

// What the event processor and the saver do with the GUI's events as they come: each is copied into the event
// ring and stored; the copies are stored at once.
void StoreAsTheyCome(CDataVectorBuffer& gui, const std::atomic<bool>& done)
{
    while (!done.load()) {
        const int last = gui.GetLast();
        for (int index = gui.GetState()->GetMaxTo() + 1; index <= last; ++index)
            gui.GetState()->ExtendAll(index);
        gui.CountStored(last + 1 - gui.GetStoredCount());
        std::this_thread::yield();
    }
}

// Inserts the event, again while the ring is refused for the events not stored yet; its index.
int InsertWhileStored(ChainedTrolleyModel& model, const std::string& xml)
{
    for (;;) {
        try {
            return model.InsertGuiEventXML(xml);
        } catch (const ZavRuntimeException& refused) {
            if (refused.message().find("not stored yet") == std::string::npos)
                throw;
        }
        std::this_thread::yield();
    }
}

std::string EventText(const std::string& symbol)
{
    return "<Event><Symbol>" + symbol + "</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility>"
           "<Using>0</Using><Data DataVersion=\"1\"><Parameter ID=\"who\">" + symbol + "</Parameter></Data></Event>";
}

}  // namespace

TEST(TrolleyEventInsertion, ConnectionsInsertingAtOnceGetOneIndexEach)
{
    const int kThreads = 4;
    const int kEventsPerThread = 50;
    DataFolder folder;
    ChainedTrolleyModel model;
    PrepareModel(model, MEAS, folder);
    model.StartTakingEvents();

    std::atomic<bool> done{false};
    std::thread storing(StoreAsTheyCome, std::ref(*model.GetGuiEventBuffer()), std::cref(done));
    std::vector<std::thread> connections;
    std::vector<std::set<int>> indices(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        connections.emplace_back([&, t] {
            for (int n = 0; n < kEventsPerThread; ++n)
                indices[t].insert(
                    InsertWhileStored(model, EventText("T" + std::to_string(t) + "_" + std::to_string(n))));
        });
    }
    for (std::thread& connection : connections)
        connection.join();
    done.store(true);
    storing.join();

    std::set<int> all;
    for (const std::set<int>& own : indices) {
        EXPECT_EQ(static_cast<size_t>(kEventsPerThread), own.size());
        all.insert(own.begin(), own.end());
    }
    EXPECT_EQ(static_cast<size_t>(kThreads * kEventsPerThread), all.size());
    CDataVectorBuffer* gui = model.GetGuiEventBuffer();
    ASSERT_EQ(kThreads * kEventsPerThread - 1, gui->GetLast());
    for (int index = gui->GetFirst(); index <= gui->GetLast(); ++index) {
        auto* event = dynamic_cast<CDataEvent*>(gui->Get(index));
        ASSERT_NE(nullptr, event);
        ASSERT_EQ(1, event->GetParamCount());
        EXPECT_EQ(event->Content().symbol, event->GetParamValue(0)) << index;
    }
}
