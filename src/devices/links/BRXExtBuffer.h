// A small circular byte buffer of fixed capacity. The socket links keep the received bytes that their
// caller has not taken yet in one (4096 bytes); the card driver re-assembles length-prefixed card records
// from stream packets in one (260 bytes). One thread at a time uses a ring; it takes no lock.
#pragma once

#include <Poco/Exception.h>

#include <cstdint>
#include <memory>

class BRXExtBuffer {
public:
    POCO_DECLARE_EXCEPTION(, BRXExtBufInvalidArgumentException, Poco::InvalidArgumentException)

    explicit BRXExtBuffer(uint16_t capacity);
    BRXExtBuffer(const BRXExtBuffer&) = delete;
    BRXExtBuffer& operator=(const BRXExtBuffer&) = delete;

    // True when n bytes fit into the free space.
    bool CanWrite(uint16_t n) const;
    // Appends n bytes; raises when they do not fit, leaving the ring unchanged.
    void getWritingPosition(const void* source, uint16_t n);

    // True when the ring is not empty and holds at least n bytes.
    bool CanRead(uint16_t n) const;
    // The byte i places after the oldest one, not consumed.
    uint8_t previewB(uint16_t i) const;
    // Copies the n oldest bytes without consuming them.
    void readedDataLength(void* destination, uint16_t n) const;
    // Copies the n oldest bytes and consumes them.
    void Read(void* destination, uint16_t n);

    // Stored byte count, 0 to the capacity.
    uint16_t GetDataLength() const;
    uint16_t Capacity() const { return capacity; }
    // Empties the ring (with fresh storage of the same capacity).
    void Reset();

private:
    std::unique_ptr<uint8_t[]> data;
    uint16_t capacity;
    int32_t readPos = -1;  // index of the oldest byte; -1: empty
    int32_t writePos = 0;  // index where the next byte goes
};
