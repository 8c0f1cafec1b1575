// The latest gap in the card samples a resampler examined: samples the card gave to newer ones before they were
// read (a data thread a whole card ring behind). A resampler whose domains follow the samples' values (metres of
// track, sample counts of the calibration core) finds the domains that ended before the first sample examined after
// the gap without samples of their own: those were in the gap, and whichever record makes such a domain holds the
// samples taken after it.
//
// A point measurement knows its own window of samples and needs none of this: its record is told by the samples it
// holds against that window.
#pragma once

#include <limits>

class CCardSampleGap {
public:
    // A run starts without a gap.
    void Reset();
    // Card samples left the ring unexamined: the next sample examined is the first after a gap.
    void NoteSkipped() { m_skipped = true; }
    // A card sample of that domain value was examined. A pause completes no domain, and those it passed are made
    // at the resume from its samples, gap or not: a gap seen while paused bounds nothing.
    void NoteExamined(double value, bool paused);
    // Whether the domain that ends there had its samples in the gap.
    bool HidesTheSamplesOf(double domainEnd) const { return domainEnd <= m_firstValueAfter; }

private:
    bool m_skipped = false;
    double m_firstValueAfter = -std::numeric_limits<double>::infinity();
};
