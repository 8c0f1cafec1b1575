// The gaps in the card samples a resampler examined: samples the card gave to newer ones before they were read (a
// data thread a whole card ring behind). A resampler whose domains follow the samples' values (metres of track,
// sample counts of the calibration core) finds the domains that ended before the first sample examined after the
// latest gap without samples of their own: those were in the gap, and whichever record makes such a domain holds
// the samples taken after it.
//
// The card took the samples of a gap at its own frequency all the same, so a gap still tells when the values
// crossed a domain's end inside it: between the last sample examined before the gap and the first after it, in
// proportion to the values of the two. Domains are made after the samples that complete them were examined, so
// the gaps of the last few laps are kept, not only the latest.
//
// A point measurement knows its own window of samples and needs none of this: its record is told by the samples it
// holds against that window.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>

class CCardSampleGap {
public:
    // A run starts without a gap.
    void Reset();
    // Card samples left the ring unexamined: the next sample examined is the first after a gap.
    void NoteSkipped() { m_skipped = true; }
    // The run's track starts at that card sample and value, known without the sample being examined (the card keeps
    // its ring's first record): a gap before the first sample examined starts there, as one between two examined.
    void StartAt(int sample, double value) { m_last = {sample, value}; }
    // The card sample of that domain value was examined, and goes on to complete domains or not. A pause completes no
    // domain, and those it passed are made at the resume from its samples, gap or not: a gap seen by a sample that
    // completes none bounds nothing. A sample that completes domains in a pause (the distance resampler's first after
    // a pause froze the track at a place beyond the last sample examined) bounds those of the gap as any other.
    void NoteExamined(int sample, double value, bool completesDomains);
    // Whether the domain that ends there had its samples in the latest gap.
    bool HidesTheSamplesOf(double domainEnd) const { return !m_gaps.empty() && domainEnd <= m_gaps.back().after.value; }
    // Whether a gap ends after the card sample (in fractions): samples taken after it were lost unread.
    bool LostAfter(double sample) const;
    // The card sample, in fractions, at which the values reached the boundary inside a gap that ends after the
    // sample from; false where no such gap holds the boundary.
    bool Crossing(double boundary, double from, double& sample) const;

private:
    // The gaps of this many laps of the card are kept: a data thread a lap behind makes the domains of one gap
    // before it meets the next few.
    static constexpr std::size_t kGapsKept = 64;
    struct Examined {
        int sample = -1;
        double value = -std::numeric_limits<double>::infinity();
    };
    struct Gap {
        Examined before;
        Examined after;
    };
    bool m_skipped = false;
    Examined m_last;
    std::deque<Gap> m_gaps;
};
