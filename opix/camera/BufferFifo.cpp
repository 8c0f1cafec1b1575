#include "BufferFifo.h"

#include <chrono>

namespace opix {

BufferFifo::BufferFifo(OpixBuffer** buffers, int32_t size, FrameGrabber::ReleaseType releaseType)
    : m_buffers(buffers), m_size(size), m_read(0), m_write(1), m_release(0), m_first(true), m_error(0),
      m_releaseType(releaseType), m_producerStopped(false)
{
}

int32_t BufferFifo::modulo(int32_t value) const { return ((value % m_size) + m_size) % m_size; }

int32_t BufferFifo::heldLocked() const { return modulo(m_read - m_release + 1); }

int32_t BufferFifo::waitingLocked() const { return modulo(m_write - m_read - 1); }

bool BufferFifo::hasSpaceLocked() const { return waitingLocked() + heldLocked() != m_size - 1; }

int32_t BufferFifo::held() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return heldLocked();
}

int32_t BufferFifo::waiting() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return waitingLocked();
}

bool BufferFifo::isFull() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !hasSpaceLocked();
}

void BufferFifo::setError(int code)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_error = code;
    m_data.notify_all();
}

int BufferFifo::get(OpixBuffer** buffer, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    // An error the producer sets while the consumer waits ends the wait at once.
    auto dataOrError = [this] { return m_error != 0 || waitingLocked() != 0; };
    if (timeoutMs < 0)
        m_data.wait(guard, dataOrError);
    else if (!m_data.wait_for(guard, std::chrono::milliseconds(timeoutMs), dataOrError))
        return kTimedOut;
    if (m_error != 0) {
        int error = m_error;
        m_error = 0;
        return error;
    }
    if (m_releaseType == FrameGrabber::RELEASE_ON_NEXT)
        m_release = modulo(m_release + 1);
    m_read = modulo(m_read + 1);
    *buffer = m_buffers[m_read];
    m_space.notify_all();
    return 0;
}

int BufferFifo::acquire(OpixBuffer** buffer, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_first) {
        *buffer = m_buffers[m_write];
        m_first = false;
        return 0;
    }
    // Tested again after every wake-up: a fetch in explicit-release mode frees no slot, and handing out slot
    // C would overwrite a buffer the user still reads.
    auto spaceOrStop = [this] { return hasSpaceLocked() || m_producerStopped; };
    if (timeoutMs < 0)
        m_space.wait(guard, spaceOrStop);
    else
        m_space.wait_for(guard, std::chrono::milliseconds(timeoutMs), spaceOrStop);
    if (!hasSpaceLocked())
        return kNoSpace;
    m_write = modulo(m_write + 1);
    *buffer = m_buffers[m_write];
    m_data.notify_all();
    return 0;
}

int BufferFifo::release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (heldLocked() <= 1)
        return kNothingToRelease;
    m_release = modulo(m_release + 1);
    // A producer waiting for this slot goes on at once rather than at the next fetch.
    m_space.notify_all();
    return 0;
}

void BufferFifo::stopProducer()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_producerStopped = true;
    m_space.notify_all();
}

void BufferFifo::resumeProducer()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_producerStopped = false;
}

} // namespace opix
