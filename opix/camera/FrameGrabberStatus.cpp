/*
 * Holds an overflow flag and a lost scan count just as they were last set: the setters replace and
 * never add up, and a new object starts with false and 0.
 */
#include "opix/FrameGrabberStatus.h"

namespace opix {

FrameGrabberStatus::FrameGrabberStatus() : m_overflow(false), m_scansLost(0) {}

FrameGrabberStatus::~FrameGrabberStatus() = default;

bool FrameGrabberStatus::getOverflowStatus() const { return m_overflow; }

void FrameGrabberStatus::setOverflowStatus(bool overflow) { m_overflow = overflow; }

uint32_t FrameGrabberStatus::getScansLost() const { return m_scansLost; }

void FrameGrabberStatus::setScansLost(uint32_t scansLost) { m_scansLost = scansLost; }

} // namespace opix
