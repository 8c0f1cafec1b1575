// The wheel counts that make the distance resampler's track position: the card's counts less the offsets, frozen
// while paused. A run's start and every resume leave a rebase pending: the next counts taken set the offsets so that
// the track moves on from the counts it stands at (0 at a run's start, the frozen ones at a resume), and the travel
// made meanwhile is not counted. The resampler keeps one; it walks a copy through the commands still to come to tell
// the place a card sample it has not examined yet will take.
#pragma once

#include <cstdint>

struct CTrackCounts {
    int64_t leftOffset = 0;
    int64_t rightOffset = 0;
    int64_t leftCount = 0;
    int64_t rightCount = 0;
    bool rebasePending = true;

    // Takes the card's counts (direction applied); returns whether they set the offsets.
    bool Take(int64_t left, int64_t right, bool paused)
    {
        const bool rebased = rebasePending;
        if (rebased) {
            leftOffset = left - leftCount;
            rightOffset = right - rightCount;
            rebasePending = false;
        }
        // While paused the counts keep their last values, so the position stays frozen.
        if (!paused) {
            leftCount = left - leftOffset;
            rightCount = right - rightOffset;
        }
        return rebased;
    }
};
