#include "CardSampleGap.h"

#include <utility>

void CCardSampleGap::Reset()
{
    m_skipped = false;
    m_firstValueAfter = -std::numeric_limits<double>::infinity();
}

void CCardSampleGap::NoteExamined(double value, bool paused)
{
    if (std::exchange(m_skipped, false) && !paused)
        m_firstValueAfter = value;
}
