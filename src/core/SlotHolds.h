// Who reads or rewrites each slot of a ring, and which absolute index the slot holds now.
//
// A reader shares one slot for as long as it reads one record, and reads it only when the slot still holds
// the index it asked for. Whatever gives a slot to another index (a reservation, a restart) or changes a
// record that readers may see (a reset, an event placed after its commit) takes the slot alone, and so waits
// only for the readers of that one record, never for a reader of the rest of the ring. A writer announces
// itself before it waits: no new reader starts on its slot, so readers coming and going without pause never
// keep it out. Every hold lasts as long as one record is read or stamped, so a waiter spins first, then yields
// its processor, and sleeps a moment at a time only when a hold lasts longer.
//
// A thread never takes a slot alone while it shares one of the same ring (it would wait for itself); the
// producer of a ring reads its own records without holds.
#pragma once

#include <atomic>
#include <cstdint>

class CSlotHolds {
public:
    CSlotHolds() = default;
    ~CSlotHolds() { Free(); }
    CSlotHolds(const CSlotHolds&) = delete;
    CSlotHolds& operator=(const CSlotHolds&) = delete;

    // count free slots that hold no index, in fresh pages: a ring of 100,000 event slots touches only the
    // words of the slots it uses. Whatever was held before is dropped; nothing may hold a slot then.
    void Init(int count);
    void Free();

    // Shares the slot when it holds the index: true, and the slot stays with that index until Unshare. False
    // (nothing held) when the slot holds another index.
    bool Share(int slot, int index) const;
    void Unshare(int slot) const;

    // Takes the slot alone once its readers are done; Give lets readers in again.
    void Take(int slot) const;
    // Takes the slot alone when nobody reads or waits for it, without waiting: false, and nothing taken,
    // otherwise.
    bool TryTake(int slot) const;
    void Give(int slot) const;
    // Whether a writer has taken the slot or waits for it now. Only a look: the holds are not changed, so a
    // thread that waits for a writer to reach its wait (a test of who holds up whom) costs the writer nothing.
    bool IsTakenOrAwaited(int slot) const;
    // While the slot is taken: the index it holds from now on, and whether it holds this one.
    void Stamp(int slot, int index) const;
    bool Holds(int slot, int index) const;

private:
    struct Slot {
        // Bit 31: a writer has or waits for the slot; below it, the number of readers that share it.
        std::atomic<uint32_t> holds;
        // The index the slot holds, plus one, so that the fresh pages' zero means "none" (unsigned: the
        // largest index a ring hands out has a successor here).
        std::atomic<uint32_t> indexPlusOne;
    };
    static constexpr uint32_t kWriter = 0x80000000u;

    // Waits until no writer has or waits for the slot, then enters it as a reader or as its writer.
    static void Enter(std::atomic<uint32_t>& holds, bool writer, int& spins);

    Slot* m_slots = nullptr;
    int m_count = 0;
};
