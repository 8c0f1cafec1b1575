#include "SlotHolds.h"

#include "ZeroedMemory.h"

#include <chrono>
#include <cstddef>
#include <thread>
#include <type_traits>

namespace {

static_assert(std::is_trivially_destructible<std::atomic<uint32_t>>::value &&
                  sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "the slots are plain zeroed memory read as atomics");

// A hold lasts as long as one record is read: a few turns of spinning see most of them end; a waiter that
// meets a longer one (a camera profile encoded for a GUI, a loaded machine, a sanitizer) gives its processor
// away, first for a turn of the scheduler, then for a moment at a time.
constexpr int kSpinsBeforeYield = 64;
constexpr int kSpinsBeforeSleep = 256;
constexpr auto kSleep = std::chrono::microseconds(20);

void Pause(int& spins)
{
    ++spins;
    if (spins < kSpinsBeforeYield)
        return;
    if (spins < kSpinsBeforeSleep)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(kSleep);
}

uint32_t PlusOne(int index)
{
    return static_cast<uint32_t>(index) + 1u;
}

}  // namespace

void CSlotHolds::Init(int count)
{
    Free();
    if (count <= 0)
        return;
    m_slots = static_cast<Slot*>(AllocateZeroedPages(static_cast<std::size_t>(count) * sizeof(Slot)));
    m_count = count;
}

void CSlotHolds::Free()
{
    FreeZeroedPages(m_slots, static_cast<std::size_t>(m_count) * sizeof(Slot));
    m_slots = nullptr;
    m_count = 0;
}

void CSlotHolds::Enter(std::atomic<uint32_t>& holds, bool writer, int& spins)
{
    // No writer has or waits for the slot: a reader adds itself to the count, a writer sets its bit.
    uint32_t seen = holds.load(std::memory_order_relaxed);
    for (;;) {
        if ((seen & kWriter) != 0) {
            Pause(spins);
            seen = holds.load(std::memory_order_relaxed);
            continue;
        }
        const uint32_t entered = writer ? seen | kWriter : seen + 1;
        if (holds.compare_exchange_weak(seen, entered, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}

bool CSlotHolds::Share(int slot, int index) const
{
    int spins = 0;
    Enter(m_slots[slot].holds, false, spins);
    if (Holds(slot, index))
        return true;
    Unshare(slot);
    return false;
}

void CSlotHolds::Unshare(int slot) const
{
    m_slots[slot].holds.fetch_sub(1, std::memory_order_release);
}

void CSlotHolds::Take(int slot) const
{
    Slot& entry = m_slots[slot];
    int spins = 0;
    // First the slot among writers, which also keeps new readers out; then the readers already in leave.
    Enter(entry.holds, true, spins);
    while (entry.holds.load(std::memory_order_acquire) != kWriter)
        Pause(spins);
}

bool CSlotHolds::TryTake(int slot) const
{
    uint32_t free = 0;
    return m_slots[slot].holds.compare_exchange_strong(free, kWriter, std::memory_order_acquire,
                                                       std::memory_order_relaxed);
}

void CSlotHolds::Give(int slot) const
{
    m_slots[slot].holds.store(0, std::memory_order_release);
}

bool CSlotHolds::IsTakenOrAwaited(int slot) const
{
    return (m_slots[slot].holds.load(std::memory_order_relaxed) & kWriter) != 0;
}

void CSlotHolds::Stamp(int slot, int index) const
{
    m_slots[slot].indexPlusOne.store(PlusOne(index), std::memory_order_relaxed);
}

bool CSlotHolds::Holds(int slot, int index) const
{
    return m_slots[slot].indexPlusOne.load(std::memory_order_relaxed) == PlusOne(index);
}
