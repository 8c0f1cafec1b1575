// The one interface through which the card driver and the GPS reader move bytes, whatever carries them
// (serial port, UDP, TCP). A link only moves bytes: it never parses a frame and writes no log lines.
// Failures are exceptions of the link's own family; no operation returns an error code.
#pragma once

#include <cstdint>

namespace ICOMM {

class IComm {
public:
    virtual ~IComm() = default;

    // Opens with the link's built-in defaults.
    virtual void Open() = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;

    virtual void SetTimeout(uint32_t readMs, uint32_t writeMs) = 0;
    virtual void GetTimeout(uint32_t& readMs, uint32_t& writeMs) = 0;

    // Polls every millisecond until ReadInQueSize reaches n (n = kAnyByte: until any byte waits).
    // Returns true when the time-out passed first, false otherwise (also at once for n = 0).
    virtual bool WaitForInQue(uint32_t n, uint32_t timeoutMs) = 0;

    virtual void WriteData(const void* bytes, uint32_t n) = 0;

    // Takes up to n bytes that are available now; returns the count (0 for n = 0).
    virtual uint32_t ReadData(void* buffer, uint32_t n) = 0;

    // Reads up to n bytes, waiting at most about the time-out; the count may be smaller than n.
    virtual uint32_t ReadDataWaiting(void* buffer, uint32_t n, uint32_t timeoutMs) = 0;

    // Bytes waiting to be read.
    virtual uint32_t ReadInQueSize() = 0;

    // Discards waiting input.
    virtual void FlushIn() = 0;

    // The n of WaitForInQue that stands for "any byte".
    static constexpr uint32_t kAnyByte = 0xFFFFFFFFu;
};

}  // namespace ICOMM
