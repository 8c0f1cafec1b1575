/*
 * Stores the pair of examined samples around each gap and estimates from it, by linear
 * interpolation, where a value was reached between the two.
 */
#include "CardSampleGap.h"

#include <utility>

void CCardSampleGap::Reset()
{
    m_skipped = false;
    m_last = Examined();
    m_gaps.clear();
}

void CCardSampleGap::NoteExamined(int sample, double value, bool completesDomains)
{
    if (std::exchange(m_skipped, false) && completesDomains) {
        m_gaps.push_back({m_last, {sample, value}});
        if (m_gaps.size() > kGapsKept)
            m_gaps.pop_front();
    }
    m_last = {sample, value};
}

bool CCardSampleGap::LostAfter(double sample) const
{
    return !m_gaps.empty() && m_gaps.back().after.sample > sample;
}

bool CCardSampleGap::Crossing(double boundary, double from, double& sample) const
{
    for (const Gap& gap : m_gaps) {
        // A before sample below 0 gives no point to interpolate from.
        if (gap.after.sample <= from || gap.before.sample < 0 || gap.after.value <= gap.before.value ||
            boundary <= gap.before.value || boundary > gap.after.value)
            continue;
        // Between sample 100 at value 10 and sample 300 at 14, boundary 11 gives share 0.25 and
        // sample 150.
        const double share = (boundary - gap.before.value) / (gap.after.value - gap.before.value);
        sample = gap.before.sample + share * (gap.after.sample - gap.before.sample);
        return true;
    }
    return false;
}
