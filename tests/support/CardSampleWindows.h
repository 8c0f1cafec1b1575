// Which card samples a point measurement's record was made of, read back from its stored results. The shipped
// simulated card numbers its samples from 0 in each run, moves both wheels one encoder count of 0.004 m a sample
// (so that sample i stands i x 0.004 m down the track from the run's start) and gives each analogue slot a value
// made of the sample's number. Set to its full ramp (DecodeCardWindows), slot s of sample i carries i + s, and a
// point measurement's results name the first, the last and the mean of the samples its record holds.
#pragma once

#include "CoreDataFolder.h"
#include "StoredEvents.h"

#include <cmath>
#include <regex>
#include <string>

namespace realcore {

// The track the simulated trolley moves a card sample.
inline constexpr double kCardSampleMetres = 0.004;

// The card sample at a distance of the run (a stored Distance or pmln text).
inline double CardSampleAt(const std::string& distance)
{
    return std::round(std::stod(distance) / kCardSampleMetres);
}

// The track position of a card sample of the run, while the trolley is not paused.
inline double TrackPositionOfSample(double sample)
{
    return sample * kCardSampleMetres;
}

// The analogue slot of pPlinthTopFront, which keeps the mean of a record's samples.
inline constexpr double kPlinthTopFrontSlot = 2.0;

// The simulated card runs its full ramp (sample i carries i + slot in each analogue slot, with no wrap in a run of
// minutes), pPlinthTopMiddle (slot 3) keeps the least of its samples and pPlinthTopRear (slot 4) the greatest, so
// that the first and last sample of every point measurement's record stand in its results; pPlinthTopFront
// (slot 2) keeps the mean.
inline void DecodeCardWindows(const CoreDataFolder& folder)
{
    folder.ReplaceInConfig("<Func>SIMULATION</Func>", "<Func>0</Func>");
    folder.ReplaceInConfig("ChanNum=\"7\" SaveMask=\"0x0002\">pPlinthTopMiddle",
                           "ChanNum=\"7\" SaveMask=\"0x0002\" Aggregation=\"min\">pPlinthTopMiddle");
    folder.ReplaceInConfig("ChanNum=\"8\" SaveMask=\"0x0002\">pPlinthTopRear",
                           "ChanNum=\"8\" SaveMask=\"0x0002\" Aggregation=\"max\">pPlinthTopRear");
}

// The card samples a point measurement's record holds, as DecodeCardWindows makes its results name them.
struct CardWindow {
    double first = 0.0;
    double last = 0.0;
    double mean = 0.0;
    double Samples() const { return last - first + 1.0; }
};

inline CardWindow WindowOf(const ReadEvent& point)
{
    CardWindow window;
    window.first = std::stod(point.resultOf.at("pmpPlinthTopMiddle")) - 3.0;
    window.last = std::stod(point.resultOf.at("pmpPlinthTopRear")) - 4.0;
    window.mean = std::stod(point.resultOf.at("pmpPlinthTopFront")) - kPlinthTopFrontSlot;
    return window;
}

// What the core's log tells of a point measurement whose record it made of card samples taken after its window's
// first: the samples the record holds and its own window, from T (the sample before T went with it) to T+99.
struct LappedRecord {
    double heldFirst = 0.0;
    double ownFirst = 0.0;
    double ownLast = 0.0;
    double T() const { return ownLast - 99.0; }
    // Whether the record holds samples of the card's after the window's first: the card lapped the window. A record
    // that names its own window as held is no lap, whatever words come with it.
    bool Lapped() const { return heldFirst > ownFirst; }
};

// The record of the point measurement asked with that text, where the log tells it made of samples after its window;
// false where it tells none.
inline bool LappedRecordOf(const std::string& log, const std::string& name, LappedRecord& record)
{
    const std::regex logged("the point measurement \"" + name + "\" at [0-9.]+ m holds the card samples \\[([0-9]+) - "
                            "[0-9]+\\], taken after its window \\[([0-9]+) - ([0-9]+)\\]");
    std::smatch match;
    if (!std::regex_search(log, match, logged))
        return false;
    record.heldFirst = std::stod(match[1]);
    record.ownFirst = std::stod(match[2]);
    record.ownLast = std::stod(match[3]);
    return true;
}

}  // namespace realcore
