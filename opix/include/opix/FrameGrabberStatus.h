// What a frame grabber tells about one delivered buffer: whether the ring overflowed and how many scans
// were lost.
#pragma once

#include "Export.h"

#include <cstdint>

namespace opix {

class OPIX_EXPORT FrameGrabberStatus {
public:
    FrameGrabberStatus();
    FrameGrabberStatus(const FrameGrabberStatus&) = default;
    FrameGrabberStatus& operator=(const FrameGrabberStatus&) = default;
    virtual ~FrameGrabberStatus();

    bool getOverflowStatus() const;
    void setOverflowStatus(bool overflow);
    uint32_t getScansLost() const;
    void setScansLost(uint32_t scansLost);

private:
    bool m_overflow;
    uint32_t m_scansLost;
};

} // namespace opix
