// The track position of each card sample the distance resampler examined in the run, so that a record made of
// card samples elsewhere in the chain stands where its samples were taken: a point measurement is placed at the
// position of its window's first sample, not at wherever the distance resampler has got to when the record is
// made (seconds later on a data thread that runs behind the card).
//
// The distance resampler notes every sample it examines, in the card's order; samples the card gave to newer ones
// before they were read have no position of their own, and the nearest examined after them stands in. Only the
// newest stretches of one position are kept, as many as the card's ring holds samples: they cover every sample the
// ring holds, and a pause whole however long it lasts (an event sent during it is placed at the resume); a record of
// older samples while the trolley moved has lost them to the card anyway.
//
// An operator's mark (an event, a point measurement's request, a pause, a resume, a stop) is given the index of the
// card's next sample from the marking thread. The run takes marks from its start on, while the card empties its ring
// only when the run's measuring starts: a mark made before that came before every sample of the run and is given
// its first, index 0, never an index of the ring of the run before. A point measurement's request and an operator's
// event also ask for the position of their sample: the data thread may make the record that needs it long after the
// distance resampler examined it (a pass of a data thread far behind examines more samples than the ring holds), so
// the position of an asked sample is kept for the whole run. An ask also notes the card's newest record, as a command
// does: an operator's event is written to disk before its place is known (so that a crash keeps it), and until then
// its record holds where the trolley was at its sample, which the distance resampler tells from the counts of the
// ring while it holds the sample, else from the record noted. Marking and asking are the only calls made from another
// thread than the data thread.
#pragma once

#include "core/SystemStateCode.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class CCommandSamples;
class CDataVectorBuffer;

class CCardSamplePositions {
public:
    // Where a sample was taken as far as the distance resampler knows it.
    struct Position {
        double metres = 0.0;
        // The sample's own position; false when it is that of the nearest sample examined after it.
        bool own = true;
    };

    // A run begins taking marks, before the card empties its ring for it: nothing of the run before counts.
    void BeginRun(const CDataVectorBuffer* card);
    // The track position a card sample not examined yet will take, as the distance resampler tells it: its counts
    // from the card's ring while it holds the sample, else from the record noted of it (null: none).
    using PositionAhead = std::function<bool(int sample, const std::vector<uint8_t>* notedRecord, double& metres)>;

    // The run's distance resampler begins reading the card's ring: no sample examined yet. The samples asked for
    // since the run began stay asked for. It tells the positions of the samples it has not examined yet.
    void Start(const CDataVectorBuffer& card, PositionAhead positionAhead = {});
    // A run without a distance resampler of the card's samples (a replay, a calibration) starts: no position is
    // known.
    void Stop();
    // Whether the run's track positions are being noted.
    bool IsNoted() const { return m_noted; }
    // The index the card's next sample takes in the run's ring (0 until the card has emptied its ring for the run);
    // -1 before a run began.
    int NextSample() const;
    // The thread that accepts an operator's pause, resume or stop notes it at the card's next sample, with the
    // card's newest record: taken under the lock under which the data thread reads the card's newest sample, so
    // that a command it does not find names a sample beyond that newest. Returns the sample noted.
    int NoteCommand(SystemState command, CCommandSamples& commands);
    // A request that the run's stop ends (a calibration command) is given the card's next sample, read under the
    // lock under which the stop is noted: false, and no sample, once the stop was accepted, so that no request is
    // accepted after the stop nor at a later sample than the stop's.
    bool NextSampleBeforeTheStop(const CCommandSamples& commands, int& sample) const;
    // Another thread asks for the position of the card's next sample (an operator's event, a point measurement's
    // request) and is given that sample's index; the card's newest record is noted with it.
    int AskForTheNext(const CDataVectorBuffer& card);
    // Where the trolley was at an asked sample, as far as the run knows it now: the position noted where the sample
    // was examined, else the one the distance resampler gives its counts (an asked sample not examined yet, or one the
    // card gave away unread), else that of the nearest sample examined after it. False where none is known (no
    // distance resampler reads the card). Called by the data thread.
    bool WhereTheTrolleyWas(int sample, double& metres) const;
    // The position the distance resampler gives an asked sample's counts: from the card's ring, else from the record
    // noted with the ask; false where neither holds them, or no distance resampler reads the card. Called by the data
    // thread.
    bool PositionFromCounts(int sample, double& metres) const;
    // The distance resampler is about to examine the card's samples up to the newest one, returned: the samples
    // asked for so far are among those whose positions it keeps. A sample asked for later lies beyond that newest.
    int NewestToExamine(const CDataVectorBuffer& card);
    // The distance resampler examined the sample (the newest it examined so far) at that position.
    void Note(int sample, double metres);
    // The position of the sample, or of the nearest sample examined after it; false while no sample at or after
    // it was examined.
    bool Find(int sample, Position& position) const;
    // The position of the newest sample examined; false when none was.
    bool Newest(Position& position) const;
    int NewestSample() const { return m_newest; }
    // The newest sample the card's ring holds; -1 without a ring.
    int CardNewest() const;
    // The newest sample of that ring, read under the lock of the marks: a command noted after it names a later
    // sample, one noted before it is among the commands.
    int NewestOf(const CDataVectorBuffer& card) const;

private:
    // Consecutive samples examined at one track position: one sample while the trolley moves, a whole pause while
    // it stands, however much longer than the card's ring that lasts.
    struct Stretch {
        int first = 0;
        int last = 0;
        double metres = 0.0;
    };

    // The samples asked for at or below sample that were not yet examined take its position: their own, or for
    // those the card gave away unread, that of the nearest sample examined after them.
    void KeepAskedUpTo(int sample, double metres);
    // The asked sample was examined: its own position is noted, and the record noted with it is needed no longer.
    void ForgetNotedRecord(int sample);
    // NextSample of the card, under the ask lock.
    int NextSampleOf(const CDataVectorBuffer& card) const;
    // The bytes of the card's record of that sample while the ring holds it; empty otherwise.
    static std::vector<uint8_t> RecordBytes(const CDataVectorBuffer& card, int sample);

    bool m_noted = false;
    // The newest stretches, as many as the card's ring holds samples: they cover at least the samples it holds.
    std::deque<Stretch> m_stretches;
    std::size_t m_stretchesKept = 1;
    int m_newest = -1;
    // Asked for by other threads, not yet handed to the data thread; taken under the lock together with the card's
    // newest sample, so that an ask either is handed over or names a sample beyond that newest.
    mutable std::mutex m_askMutex;
    std::vector<int> m_asked;
    // The card's newest record when each asked sample was asked for (the record of the sample before it), kept until
    // the sample is examined; for the run where the card gave it away unread.
    std::map<int, std::vector<uint8_t>> m_askedRecords;
    // The run's card ring and how often it had been emptied when the run began (under the ask lock).
    const CDataVectorBuffer* m_card = nullptr;
    uint64_t m_cardResetsAtBegin = 0;
    // Asked for and not yet examined; the positions of those examined, for the run.
    std::set<int> m_awaited;
    std::map<int, Position> m_kept;
    PositionAhead m_positionAhead;
};
