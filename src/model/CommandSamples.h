// The card samples at which the core accepted the operator's pauses, resumes and stop of the run, in the order
// accepted. An operator's command takes effect where the trolley was when the core accepted it, however far behind
// the data thread reads the card: a pause freezes the track from its sample, a resume moves it on from its own, and
// the run ends with the sample before the stop's (the card goes on sampling until its thread takes the stop, and
// what it took after the stop was accepted is not the run's).
//
// A command is noted before any thread can act on it, together with the card's newest record at that moment (the
// one before the command's sample): a data thread a whole card ring behind may find the command's sample given to
// a newer one before it was read, and the record still tells where the wheels stood when the command was accepted.
// The resamplers of the card's samples read the commands from here, each at its own pace, so that a command takes
// effect at its sample whether the data thread has taken the new state yet or not.
//
// Written by the thread that accepts a command (a GUI connection, the console), under the model's lock; read by the
// data thread when it examines the card's samples.
#pragma once

#include "core/SystemState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CCommandSamples {
public:
    struct Accepted {
        SystemState command = SystemState::Init;
        // The index the card's next sample was to take; -1 where no run's ring was known.
        int sample = -1;
        // The card's record of the sample before, as it was when the command was accepted; empty where the card
        // held none.
        std::vector<uint8_t> cardRecord;
    };

    // A run begins: no command of it was accepted yet.
    void Clear();
    // The command was accepted when the card's next sample was to take that index, its newest record given.
    void Note(SystemState command, int sample, std::vector<uint8_t> cardRecord = {});
    // Whether the command is one that takes effect at its card sample.
    static bool HasASample(SystemState command);
    // The card sample of the newest accepted command of that kind in the run; -1 when none was noted.
    int SampleOf(SystemState command) const;
    // The newest card sample of the run, given the card's newest: the one before the stop's once it was accepted.
    int NewestOfRun(int cardNewest) const;
    // How many commands the run accepted so far.
    std::size_t Count() const { return m_count.load(); }
    // The commands accepted from the first'th on, in the order accepted.
    std::vector<Accepted> Since(std::size_t first) const;

private:
    std::atomic<int> m_pause{-1};
    std::atomic<int> m_resume{-1};
    std::atomic<int> m_stop{-1};
    std::atomic<std::size_t> m_count{0};
    mutable std::mutex m_mutex;
    std::vector<Accepted> m_accepted;
};
