/*
 * Bytes enter at writePos and leave at readPos, both wrapping at the capacity, so the stored data
 * may lie in two pieces. A readPos of -1 marks the empty ring, which leaves equal positions free
 * to mean full. Writes and reads check CanWrite or CanRead first, so a refused call changes
 * nothing.
 */
#include "devices/links/BRXExtBuffer.h"

#include <cstring>
#include <typeinfo>

// POCO's macro names the class twice (Class::Class), which a nested name cannot do; an alias can.
using BRXExtBufInvalidArgumentException = BRXExtBuffer::BRXExtBufInvalidArgumentException;
POCO_IMPLEMENT_EXCEPTION(BRXExtBufInvalidArgumentException, Poco::InvalidArgumentException,
                         "BRXExtBuffer Invalid argument excpetion")

BRXExtBuffer::BRXExtBuffer(uint16_t capacityBytes) : data(new uint8_t[capacityBytes]), capacity(capacityBytes)
{
}

uint16_t BRXExtBuffer::GetDataLength() const
{
    if (readPos == -1)
        return 0;
    if (writePos > readPos)
        return static_cast<uint16_t>(writePos - readPos);
    // Wrapped data: capacity 260, readPos 250 and writePos 10 give 260 - 250 + 10 = 20 bytes.
    if (writePos < readPos)
        return static_cast<uint16_t>(capacity - readPos + writePos);
    return capacity;
}

bool BRXExtBuffer::CanWrite(uint16_t n) const
{
    // A full ring refuses even n = 0.
    const bool full = readPos != -1 && readPos == writePos;
    return !full && static_cast<uint32_t>(n) <= static_cast<uint32_t>(capacity - GetDataLength());
}

void BRXExtBuffer::getWritingPosition(const void* source, uint16_t n)
{
    if (!CanWrite(n))
        throw BRXExtBufInvalidArgumentException(
            "BRXExtBuffer - data length is to big for storing in buffer (getWritingPosition)");
    if (n == 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const uint32_t toEnd = static_cast<uint32_t>(capacity - writePos);
    if (toEnd > n) {
        std::memcpy(data.get() + writePos, bytes, n);
    } else {
        // With capacity 260, writePos 250 and n = 20, ten bytes go to the end, ten to the start,
        // and writePos becomes 10.
        std::memcpy(data.get() + writePos, bytes, toEnd);
        std::memcpy(data.get(), bytes + toEnd, n - toEnd);
    }
    // Must precede the move of writePos, since the first byte stored is the oldest one.
    if (readPos == -1)
        readPos = writePos;
    writePos = static_cast<int32_t>((static_cast<uint32_t>(writePos) + n) % capacity);
}

bool BRXExtBuffer::CanRead(uint16_t n) const
{
    return readPos != -1 && GetDataLength() >= n;
}

uint8_t BRXExtBuffer::previewB(uint16_t i) const
{
    // For i = 0xFFFF the cast of i + 1 wraps to 0, which CanRead accepts on a non-empty ring;
    // hence the separate test.
    if (!CanRead(static_cast<uint16_t>(i + 1)) || i == 0xFFFF)
        throw BRXExtBufInvalidArgumentException("BRXExtBuffer There is no enough data for reading (previewB)");
    return data[(static_cast<uint32_t>(readPos) + i) % capacity];
}

void BRXExtBuffer::readedDataLength(void* destination, uint16_t n) const
{
    if (!CanRead(n))
        throw BRXExtBufInvalidArgumentException(
            "BRXExtBuffer There is no enough data for reading (readedDataLength)");
    if (n == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint32_t toEnd = static_cast<uint32_t>(capacity - readPos);
    if (writePos > readPos || n < toEnd) {
        std::memcpy(out, data.get() + readPos, n);
    } else {
        std::memcpy(out, data.get() + readPos, toEnd);
        std::memcpy(out + toEnd, data.get(), n - toEnd);
    }
}

void BRXExtBuffer::Read(void* destination, uint16_t n)
{
    readedDataLength(destination, n);
    readPos = static_cast<int32_t>((static_cast<uint32_t>(readPos) + n) % capacity);
    // Equal positions after consuming bytes mean drained, not full. Without n > 0, a zero-byte
    // read of a full ring would empty it.
    if (readPos == writePos && n > 0) {
        readPos = -1;
        writePos = 0;
    }
}

void BRXExtBuffer::Reset()
{
    data.reset(new uint8_t[capacity]);
    readPos = -1;
    writePos = 0;
}
