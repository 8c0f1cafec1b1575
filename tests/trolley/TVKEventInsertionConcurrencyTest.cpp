// Several GUI connections insert track events into the one GUI event ring at once: every insertion gets an
// index of its own and its record is complete.

#include "TrolleyFixtures.h"

#include "model/DataEvent.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace trolleytest;

namespace {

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

    std::vector<std::thread> connections;
    std::vector<std::set<int>> indices(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        connections.emplace_back([&, t] {
            for (int n = 0; n < kEventsPerThread; ++n)
                indices[t].insert(model.InsertGuiEventXML(EventText("T" + std::to_string(t) + "_" + std::to_string(n))));
        });
    }
    for (std::thread& connection : connections)
        connection.join();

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
