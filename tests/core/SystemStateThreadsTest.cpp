// A data thread and two device threads follow the system state while the main thread walks it through a
// measurement: every thread polls, acknowledges and requests at once, as in the running core.
#include "SystemStateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using S = SystemState;

// One observer loop: poll, and acknowledge whatever is requested. Device threads acknowledge Idle only
// after the data thread has, as the real device threads do.
void FollowStates(CSystemState& machine, const std::string& name, bool waitForData, std::atomic<bool>& done)
{
    const int index = machine.Register(name);
    ASSERT_GE(index, 0);
    while (!done.load()) {
        const S requested = machine.GetRequestedState();
        machine.Changed();
        const S own = machine.GetObserverStateByIndex(index);
        if (own != requested) {
            const bool dataReady = !waitForData || requested != S::Idle || machine.GetObserverState("Data") == S::Idle;
            if (dataReady)
                machine.SetObserverState(index, requested);
        }
        std::this_thread::yield();
    }
}

// Polls until the state is current; false after a generous real-time limit (a hang, not a slow machine).
bool WaitForCurrent(CSystemState& machine, S state)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (machine.Changed() == state)
            return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(SystemStateThreads, ObserversFollowAMeasurementCourse)
{
    CSystemState machine;
    machine.SetLogger(QuietLogger());
    machine.Init(10);
    std::atomic<bool> done{false};
    std::thread data(FollowStates, std::ref(machine), "Data", false, std::ref(done));
    // Observers must be registered before the first request, or a late one would hold up a change.
    while (machine.GetObserverState("Data") == S::Error)
        std::this_thread::yield();
    std::thread card(FollowStates, std::ref(machine), "BRX01", true, std::ref(done));
    std::thread gps(FollowStates, std::ref(machine), "GPS01", true, std::ref(done));
    while (machine.GetObserverState("BRX01") == S::Error || machine.GetObserverState("GPS01") == S::Error)
        std::this_thread::yield();

    const struct {
        S request;
        S settlesIn;
    } course[] = {
        {S::HwStandBy, S::HwStandBy}, {S::HwStart, S::Idle}, {S::Start, S::Measure}, {S::Pause, S::Pause},
        {S::Resume, S::Measure},      {S::Stop, S::Idle},    {S::HWStop, S::HwStandBy}, {S::Quit, S::Quit},
    };
    for (const auto& step : course) {
        EXPECT_TRUE(machine.Change(step.request)) << SystemStateToText(step.request);
        EXPECT_TRUE(WaitForCurrent(machine, step.settlesIn)) << SystemStateToText(step.settlesIn);
    }
    done.store(true);
    data.join();
    card.join();
    gps.join();
    EXPECT_TRUE(machine.AllObserversIn(S::Quit));
}

TEST(SystemStateThreads, ConcurrentRequestsAndErrorReportsKeepTheMachineConsistent)
{
    CSystemState machine;
    machine.SetLogger(QuietLogger());
    machine.Init(10);
    std::atomic<bool> done{false};
    std::thread data(FollowStates, std::ref(machine), "Data", false, std::ref(done));
    while (machine.GetObserverState("Data") == S::Error)
        std::this_thread::yield();
    ASSERT_TRUE(machine.Change(S::HwStandBy));
    ASSERT_TRUE(WaitForCurrent(machine, S::HwStandBy));

    // Two requesters race: a GUI connection that brings the hardware up and down, and a thread that
    // reports an error now and then; the machine must only ever show states of the course.
    std::thread gui([&] {
        for (int i = 0; i < 200; ++i) {
            machine.Change(S::HwStart);
            machine.Change(S::HWStop);
            machine.Change(S::HwStandBy);
        }
    });
    std::thread failing([&] {
        for (int i = 0; i < 50; ++i) {
            machine.Change(S::Error);
            std::this_thread::yield();
        }
    });
    gui.join();
    failing.join();
    const S current = machine.Changed();
    EXPECT_TRUE(current == S::HwStandBy || current == S::HwStart || current == S::Idle || current == S::HWStop ||
                current == S::Error)
        << SystemStateToText(current);
    done.store(true);
    data.join();
}

// A waiter that took the count before a change is never left waiting for it: it returns at once when the
// change came first, and is woken when it comes later.
TEST(SystemStateThreads, AWaitOnTheChangeSignalMissesNoChange)
{
    CChangeSignal signal;
    const uint64_t before = signal.GetCount();
    signal.Notify();
    EXPECT_TRUE(signal.WaitAfter(before, 60000)) << "the change came before the wait";
    EXPECT_FALSE(signal.WaitAfter(signal.GetCount(), 0)) << "no change after the count taken";

    const uint64_t seen = signal.GetCount();
    std::thread changer([&] { signal.Notify(); });
    // A lost notification would hold the waiter the whole minute and fail it.
    EXPECT_TRUE(signal.WaitAfter(seen, 60000));
    changer.join();
}

}  // namespace
