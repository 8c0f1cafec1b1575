// The pacing clock of the measurement run test, driven through the moments of the state machine by hand:
// the sleep of a device thread that has not yet acknowledged Measure must end like any other sleep, a sleep
// in Measure waits for the device's turn, and a stop request lets a waiting sleep go.

#include "TurnClock.h"

#include "core/SystemState.h"
#include "devices/DeviceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using trolleytest::TurnClock;

namespace {

constexpr int kData = 0;
constexpr int kCard = 1;
constexpr int64_t kPollMs = 10;
// Far beyond a 10 ms sleep however loaded the machine is; only a sleep that is held waits this long.
constexpr auto kHeldSleep = std::chrono::seconds(20);

// Both observers acknowledge the request (or the follow-up that the state machine requested by itself) and
// the next poll makes it current.
void Settle(CSystemState& state, SystemState request)
{
    ASSERT_TRUE(state.Change(request));
    state.SetObserverState(kData, request);
    state.SetObserverState(kCard, request);
    ASSERT_EQ(request, state.Changed());
}

// A state machine with the data thread and the card as observers in the moment that held a run for ever:
// Start has just become current, the next poll has requested Measure, the data thread has acknowledged it
// and the card, still in the sleep of its Start step, has not.
void ToTheFirstMomentOfMeasure(CSystemState& state)
{
    state.Init(2);
    state.Register("Data");
    state.Register("BRX01");
    Settle(state, SystemState::HwStandBy);
    Settle(state, SystemState::HwStart);
    Settle(state, SystemState::Idle);
    Settle(state, SystemState::Start);
    ASSERT_EQ(SystemState::Measure, state.GetRequestedState());
    state.SetObserverState(kData, SystemState::Measure);
    ASSERT_EQ(SystemState::Start, state.Changed());
}

}  // namespace

// Not in the anonymous namespace: the test classes derive from it.
namespace trolleytest {

class TurnClockTest : public ::testing::Test {
protected:
    TurnClockTest() { clock.Pace(card); }
    // A sleep still held at the end is given its turn, so that a failed test ends.
    ~TurnClockTest() override
    {
        turnHasCome = true;
        if (sleeping.valid())
            sleeping.get();
    }

    // The card's poll sleep, in a thread of its own.
    void StartSleep()
    {
        sleeping = std::async(std::launch::async, [this] { clock.SleepMs(kPollMs); });
    }
    bool SleepEndsWithin(std::chrono::milliseconds bound)
    {
        return sleeping.wait_for(bound) == std::future_status::ready;
    }

    CSystemState state;
    std::atomic<bool> turnHasCome{false};
    TurnClock clock{state, [this] { return turnHasCome.load(); }};
    CDeviceThread card;
    std::future<void> sleeping;
};

}  // namespace trolleytest

using trolleytest::TurnClockTest;

TEST_F(TurnClockTest, ASleepBeforeTheOwnAcknowledgementOfMeasureIsNotHeld)
{
    ASSERT_NO_FATAL_FAILURE(ToTheFirstMomentOfMeasure(state));
    StartSleep();
    EXPECT_TRUE(SleepEndsWithin(kHeldSleep));
    // The card acknowledges on its next step and the system measures.
    state.SetObserverState(kCard, SystemState::Measure);
    EXPECT_EQ(SystemState::Measure, state.Changed());
}

TEST_F(TurnClockTest, ASleepInMeasureWaitsForTheTurnUntilTheThreadIsAskedToStop)
{
    ASSERT_NO_FATAL_FAILURE(ToTheFirstMomentOfMeasure(state));
    state.SetObserverState(kCard, SystemState::Measure);
    ASSERT_EQ(SystemState::Measure, state.Changed());
    StartSleep();
    EXPECT_FALSE(SleepEndsWithin(std::chrono::milliseconds(20 * kPollMs)))
        << "a measuring device waits for its turn, not for the time it asked";
    card.RequestStop();
    EXPECT_TRUE(SleepEndsWithin(kHeldSleep)) << "a thread asked to stop is let go";
}
