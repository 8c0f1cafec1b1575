// The grabber's ring on one thread: its two counts, the release types, and a full ring.
#include "BufferFifo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace opix;

namespace {
// Gives a BufferFifo a set of distinct addresses to hand round instead of real buffers. The tests
// compare pointers only, so one char per slot is enough, and nothing may ever read an OpixBuffer
// through them. Members are constructed in declaration order: slots and addresses must stand
// before fifo, because fifo's initialiser calls pointers(), which reads the one and fills the
// other.
struct Ring {
    Ring(int size, FrameGrabber::ReleaseType release)
        : slots(static_cast<size_t>(size)), fifo(pointers(size), size, release)
    {
    }
    // Meant to run once, from the constructor: a second call would append the same addresses again
    // and could move the array whose start the fifo was given.
    OpixBuffer** pointers(int size)
    {
        for (int i = 0; i < size; ++i)
            addresses.push_back(reinterpret_cast<OpixBuffer*>(&slots[static_cast<size_t>(i)]));
        return addresses.data();
    }
    OpixBuffer* slot(int i) { return addresses[static_cast<size_t>(i)]; }
    std::vector<char> slots;
    std::vector<OpixBuffer*> addresses;
    BufferFifo fifo;
};
} // namespace

TEST(BufferFifo, ReleaseOnNextFetchKeepsOneBufferHeld)
{
    Ring ring(4, FrameGrabber::RELEASE_ON_NEXT);
    // One buffer counts as held from the start, before anything is fetched: slot 0, which is why
    // the producer begins at slot 1.
    EXPECT_EQ(1, ring.fifo.held());
    EXPECT_EQ(0, ring.fifo.waiting());
    OpixBuffer* produced = nullptr;
    ASSERT_EQ(0, ring.fifo.acquire(&produced, 0));
    EXPECT_EQ(ring.slot(1), produced) << "the producer starts at slot 1";
    OpixBuffer* fetched = nullptr;
    // Slot 1 has been handed to the producer but is still being filled. It counts as waiting only
    // once the producer acquires the next slot.
    EXPECT_EQ(BufferFifo::kTimedOut, ring.fifo.get(&fetched, 0));
    EXPECT_EQ(0, ring.fifo.acquire(&produced, 0));
    EXPECT_EQ(0, ring.fifo.acquire(&produced, 0));
    // After three acquires slot 0 is held, slots 1 and 2 wait and slot 3 is being filled, so all
    // four are in use and a fourth acquire finds no space.
    EXPECT_EQ(2, ring.fifo.waiting());
    EXPECT_TRUE(ring.fifo.isFull());
    EXPECT_EQ(BufferFifo::kNoSpace, ring.fifo.acquire(&produced, 0));
    ASSERT_EQ(0, ring.fifo.get(&fetched, 0));
    EXPECT_EQ(ring.slot(1), fetched);
    ASSERT_EQ(0, ring.fifo.get(&fetched, 0));
    EXPECT_EQ(ring.slot(2), fetched);
    // Each get gave back the buffer fetched before it, so the count stays at 1 and there is
    // nothing left for an explicit release.
    EXPECT_EQ(1, ring.fifo.held());
    EXPECT_EQ(BufferFifo::kNothingToRelease, ring.fifo.release());
}

TEST(BufferFifo, ExplicitReleaseProtectsEveryFetchedBuffer)
{
    Ring ring(4, FrameGrabber::RELEASE_EXPLICIT);
    OpixBuffer* produced = nullptr;
    OpixBuffer* fetched = nullptr;
    EXPECT_EQ(BufferFifo::kNothingToRelease, ring.fifo.release());
    ring.fifo.acquire(&produced, 0);
    ring.fifo.acquire(&produced, 0);
    ring.fifo.acquire(&produced, 0);
    ASSERT_EQ(0, ring.fifo.get(&fetched, 0));
    ASSERT_EQ(0, ring.fifo.get(&fetched, 0));
    // The one held from the start plus the two fetched: in this mode get gives nothing back by
    // itself.
    EXPECT_EQ(3, ring.fifo.held());
    // Both fetched buffers are still held: the producer may not take slot C.
    EXPECT_EQ(BufferFifo::kNoSpace, ring.fifo.acquire(&produced, 10));
    EXPECT_EQ(0, ring.fifo.release());
    EXPECT_EQ(0, ring.fifo.release());
    EXPECT_EQ(BufferFifo::kNothingToRelease, ring.fifo.release());
    // Two fetches allow two releases and no more; the count never falls below the initial 1.
    EXPECT_EQ(1, ring.fifo.held());
    EXPECT_EQ(0, ring.fifo.acquire(&produced, 0));
}

TEST(BufferFifo, PendingErrorIsReportedOnceBeforeTheWaitingBuffer)
{
    Ring ring(3, FrameGrabber::RELEASE_ON_NEXT);
    OpixBuffer* produced = nullptr;
    OpixBuffer* fetched = nullptr;
    // Two acquires leave slot 1 waiting and slot 2 being filled.
    ring.fifo.acquire(&produced, 0);
    ring.fifo.acquire(&produced, 0);
    ring.fifo.setError(6102);
    // The error goes first and clears itself, leaving the output pointer untouched; the next get
    // delivers slot 1 as if nothing had happened.
    EXPECT_EQ(6102, ring.fifo.get(&fetched, 0));
    EXPECT_EQ(nullptr, fetched);
    EXPECT_EQ(1, ring.fifo.waiting()) << "the error takes no buffer";
    EXPECT_EQ(0, ring.fifo.get(&fetched, 0));
    EXPECT_EQ(ring.slot(1), fetched);
}

TEST(BufferFifo, StoppedProducerGivesUpInsteadOfWaiting)
{
    Ring ring(3, FrameGrabber::RELEASE_ON_NEXT);
    OpixBuffer* produced = nullptr;
    // With three slots, two acquires fill the ring: one held, one waiting, one being filled.
    ring.fifo.acquire(&produced, 0);
    ring.fifo.acquire(&produced, 0);
    ring.fifo.stopProducer();
    // Everything runs on one thread, so no one could free a slot during this call; if the stop did
    // not end the wait, the test would hang.
    EXPECT_EQ(BufferFifo::kNoSpace, ring.fifo.acquire(&produced, -1));
    ring.fifo.resumeProducer();
    OpixBuffer* fetched = nullptr;
    // This fetch has to come before the acquire: it gives back slot 0 and so makes the room the
    // producer needs.
    ring.fifo.get(&fetched, 0);
    EXPECT_EQ(0, ring.fifo.acquire(&produced, -1));
}
