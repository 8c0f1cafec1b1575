// A whole measurement through the data thread running in a thread of its own, beside a stand-in card
// thread that follows the system state as the device threads do (it waits for "Data" before it acknowledges
// HwStandBy and Idle) and fills its ring while measuring. The test waits on states and record counts with
// a deadline only for failure; the data thread's waits go through a manual clock.
#include "DataThreadFixture.h"

#include "processing/DataThread.h"
#include "processing/Domain.h"
#include "processing/Resampler.h"

#include "core/DataVectorBuffer.h"

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using chaintest::CountingModel;
using chaintest::RecordRing;
using chaintest::TestRecord;

namespace {

constexpr int kCardRecords = 300;

// One output record per card record: the card's first 8 bytes are carried over.
class CopyResampler : public CResampler {
public:
    explicit CopyResampler(CDataVectorBuffer& card) : m_card(card) {}
    void Start() override { m_next = 0; }
    bool Process() override
    {
        if (m_next > m_card.GetLast())
            return false;
        const CDataVector* sample = m_card.Get(m_next);
        const int index = GetOutputBuffer()->Reserve();
        std::memcpy(GetOutputBuffer()->Get(index)->GetData(), sample->GetData(), 8);
        GetOutputBuffer()->Commit(index);
        ++m_next;
        return true;
    }

private:
    CDataVectorBuffer& m_card;
    int m_next = 0;
};

// Follows the system state like a device thread and writes the card's records while measuring.
class StandInCardThread {
public:
    StandInCardThread(CountingModel& model, CDataVectorBuffer& card) : m_model(model), m_card(card)
    {
        m_index = model.RegisterStateObserver("BRX01");
        m_thread = std::thread([this] { Run(); });
    }
    ~StandInCardThread()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run()
    {
        while (!m_stop) {
            const SystemState requested = m_model.GetRequestedState();
            const SystemState current = m_model.GetState();
            if (m_model.GetObserverStateByIndex(m_index) != requested) {
                const bool waitsForData = requested == SystemState::HwStandBy || requested == SystemState::Idle;
                if (!waitsForData || m_model.IsObserverInState("Data", requested))
                    m_model.SetObserverState(m_index, requested);
            }
            if (current == SystemState::Measure && m_card.GetLast() < kCardRecords - 1) {
                const int index = m_card.Reserve();
                const int64_t value = index * 10;
                std::memcpy(m_card.Get(index)->GetData(), &value, sizeof(value));
                m_card.Commit(index);
            }
            std::this_thread::yield();
        }
    }

    CountingModel& m_model;
    CDataVectorBuffer& m_card;
    int m_index = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(DataThreadMeasurementTest, WholeMeasurementFollowsTheStateMachine)
{
    CManualClock clock;
    CountingModel model;
    RecordRing card(kCardRecords);  // the ring holds the whole run: no reader is lapped
    RecordRing output(kCardRecords);
    CopyResampler resampler(card.buffer);
    resampler.Init(&model, &output.buffer);
    CDomain* domain = model.AddDomain(std::make_unique<CDomain>());
    domain->Init("TVK", &model, &output.buffer, &resampler, nullptr);
    model.AddSegment("TVK")->AddDomain(domain);

    CDataThread dataThread(clock);
    dataThread.Attach(&model);
    Poco::Thread runner("Data");
    runner.start(dataThread);
    {
        StandInCardThread cardThread(model, card.buffer);
        const auto enter = [&](SystemState state, SystemState settled) {
            EXPECT_TRUE(model.ChangeState(state)) << static_cast<int>(state);
            EXPECT_TRUE(WaitUntil([&] { return model.GetState() == settled; })) << static_cast<int>(settled);
        };
        enter(SystemState::HwStandBy, SystemState::HwStandBy);
        enter(SystemState::HwStart, SystemState::Idle);
        enter(SystemState::Start, SystemState::Measure);
        EXPECT_TRUE(WaitUntil([&] { return output.buffer.GetLast() == kCardRecords - 1; }));
        enter(SystemState::Pause, SystemState::Pause);
        enter(SystemState::Resume, SystemState::Measure);
        enter(SystemState::Stop, SystemState::Idle);
        enter(SystemState::Quit, SystemState::Quit);
    }
    dataThread.RequestStop();
    runner.join();

    EXPECT_EQ(0, output.buffer.GetFirst());
    for (int index = 0; index < kCardRecords; ++index) {
        int64_t value = -1;
        std::memcpy(&value, output.buffer.Get(index)->GetData(), sizeof(value));
        ASSERT_EQ(index * 10, value) << index;
    }
    EXPECT_EQ(static_cast<uint64_t>(kCardRecords), dataThread.GetRecordCount());
    EXPECT_EQ(1, model.startCalls);
    EXPECT_EQ(1, model.pauseCalls);
    EXPECT_EQ(1, model.resumeCalls);
    EXPECT_EQ(1, model.stopCalls);
    EXPECT_EQ(2, model.setIdleCalls) << "Idle after HwStart and after Stop; not the first HwStandBy";
    EXPECT_EQ(0, model.GetNotificationCount());
}
