/*
 * Checks a byte ring of fixed capacity, from filling and wrapping to refusal and reset. Bytes
 * enter through getWritingPosition, which copies them in; Read takes them out in the same order,
 * while previewB and readedDataLength look at them without removing them. A call that asks for too
 * much raises an exception and leaves the stored length as it was.
 */
#include "devices/links/BRXExtBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>
#include "support/ByteSequence.h"

namespace {


TEST(BRXExtBufferTest, NewRingIsEmptyAndTakesItsCapacity)
{
    BRXExtBuffer ring(4096);
    EXPECT_EQ(ring.GetDataLength(), 0);
    // On an empty ring even a read of zero bytes is answered with no.
    EXPECT_FALSE(ring.CanRead(0));
    EXPECT_TRUE(ring.CanWrite(4096));
    EXPECT_FALSE(ring.CanWrite(4097));
}

TEST(BRXExtBufferTest, FillingToCapacityMakesItFull)
{
    BRXExtBuffer ring(4096);
    const auto bytes = Sequence(4096);
    ring.getWritingPosition(bytes.data(), 4096);
    EXPECT_EQ(ring.GetDataLength(), 4096);
    EXPECT_FALSE(ring.CanWrite(1));
    // A full ring refuses a write of zero bytes as well, so a caller cannot take this answer for
    // granted with empty data.
    EXPECT_FALSE(ring.CanWrite(0));
    std::vector<uint8_t> out(4096);
    ring.Read(out.data(), 4096);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(ring.GetDataLength(), 0);
}

TEST(BRXExtBufferTest, WrappedContentKeepsOrderAndRefusesWhatDoesNotFit)
{
    BRXExtBuffer ring(10);
    const auto first = Sequence(8);
    ring.getWritingPosition(first.data(), 8);
    std::vector<uint8_t> out(6);
    ring.Read(out.data(), 6);  // 2 bytes left at indices 6 and 7
    const auto second = Sequence(6, 100);
    ring.getWritingPosition(second.data(), 6);  // wraps: indices 8, 9, 0..3
    EXPECT_EQ(ring.GetDataLength(), 8);
    // Eight of ten bytes are stored, so two are free. The loop goes on past the capacity itself to
    // cover lengths that could never fit.
    for (uint16_t n = 3; n < 20; ++n)
        EXPECT_FALSE(ring.CanWrite(n)) << n;
    EXPECT_TRUE(ring.CanWrite(2));
    EXPECT_THROW(ring.getWritingPosition(second.data(), 3), BRXExtBuffer::BRXExtBufInvalidArgumentException);
    EXPECT_EQ(ring.GetDataLength(), 8);

    EXPECT_EQ(ring.previewB(0), 6);
    // Offsets count from the oldest byte, not from index 0: offset 2 is index 6 + 2 = 8, the first
    // byte of the second write.
    EXPECT_EQ(ring.previewB(2), 100);
    std::vector<uint8_t> all(8);
    // Copies across the wrap, indices 6 to 9 and then 0 to 3, and keeps the bytes; the Read below
    // can still take all eight.
    ring.readedDataLength(all.data(), 8);
    EXPECT_EQ(all, (std::vector<uint8_t>{6, 7, 100, 101, 102, 103, 104, 105}));
    ring.Read(all.data(), 8);
    EXPECT_EQ(ring.GetDataLength(), 0);

    // An emptied ring starts again at index 0: a full-capacity write fits in one piece.
    const auto third = Sequence(10, 50);
    ring.getWritingPosition(third.data(), 10);
    std::vector<uint8_t> back(10);
    ring.Read(back.data(), 10);
    EXPECT_EQ(back, third);
}

TEST(BRXExtBufferTest, ReadingBeyondTheStoredBytesRaisesItsMessage)
{
    BRXExtBuffer ring(16);
    const uint8_t one = 0x42;
    ring.getWritingPosition(&one, 1);
    EXPECT_EQ(ring.previewB(0), 0x42);
    try {
        ring.previewB(1);
        FAIL();
    } catch (const BRXExtBuffer::BRXExtBufInvalidArgumentException& e) {
        EXPECT_EQ(e.message(), "BRXExtBuffer There is no enough data for reading (previewB)");
        EXPECT_STREQ(e.name(), "BRXExtBuffer Invalid argument excpetion");
    }
    uint8_t out[2];
    try {
        // Read reports the shortage under the name readedDataLength. The one stored byte is not
        // handed out as a partial result.
        ring.Read(out, 2);
        FAIL();
    } catch (const BRXExtBuffer::BRXExtBufInvalidArgumentException& e) {
        EXPECT_EQ(e.message(), "BRXExtBuffer There is no enough data for reading (readedDataLength)");
    }
    EXPECT_EQ(ring.GetDataLength(), 1);
    try {
        const auto many = Sequence(16);
        // 16 bytes would fit an empty ring, but one is already stored. The exception is also a
        // Poco::InvalidArgumentException, so callers can catch it by that type.
        ring.getWritingPosition(many.data(), 16);
        FAIL();
    } catch (const Poco::InvalidArgumentException& e) {
        EXPECT_EQ(e.message(), "BRXExtBuffer - data length is to big for storing in buffer (getWritingPosition)");
    }
}

TEST(BRXExtBufferTest, ResetEmptiesAndKeepsTheCapacity)
{
    BRXExtBuffer ring(260);
    const auto bytes = Sequence(100);
    ring.getWritingPosition(bytes.data(), 100);
    ring.Reset();
    EXPECT_EQ(ring.GetDataLength(), 0);
    // 260 does not fit into one byte; a capacity cut to eight bits would read 4 here.
    EXPECT_EQ(ring.Capacity(), 260);
    EXPECT_TRUE(ring.CanWrite(260));
}

}  // namespace
