// The ring through which full buffers pass from the scan receiver (the only producer) to the user or the
// callback thread (the only consumer). Slots C..A are held by the consumer, A+1..B-1 wait, B is being
// filled; the producer never takes slot C, so a held buffer is never written.
#pragma once

#include "opix/FrameGrabber.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace opix {

class OpixBuffer;

class BufferFifo {
public:
    static constexpr int kTimedOut = 1;
    static constexpr int kNoSpace = 2;
    static constexpr int kNothingToRelease = 1;

    BufferFifo(OpixBuffer** buffers, int32_t size, FrameGrabber::ReleaseType releaseType);

    // Consumer: 0 and the next full buffer; 1 when none came within timeoutMs (negative: no limit); or the
    // pending error, once.
    int get(OpixBuffer** buffer, int timeoutMs);
    // Producer: publishes the buffer being filled and hands out the next one; 2 when no slot became free
    // within timeoutMs (negative: no limit) or the producer was told to stop.
    int acquire(OpixBuffer** buffer, int timeoutMs);
    // Consumer, release type 1: 0 released, 1 nothing to release.
    int release();
    void setError(int code);
    int32_t held() const;
    int32_t waiting() const;
    // waiting + held = N - 1: the producer would have to take the consumer's oldest slot.
    bool isFull() const;
    int32_t size() const { return m_size; }

    // A stop of the grabber: the producer's waits give up instead of waiting for the consumer.
    void stopProducer();
    void resumeProducer();

private:
    int32_t modulo(int32_t value) const;
    int32_t heldLocked() const;
    int32_t waitingLocked() const;
    bool hasSpaceLocked() const;

    OpixBuffer** m_buffers;
    int32_t m_size;
    int32_t m_read;
    int32_t m_write;
    int32_t m_release;
    bool m_first;
    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::condition_variable m_data;
    int m_error;
    FrameGrabber::ReleaseType m_releaseType;
    bool m_producerStopped;
};

} // namespace opix
