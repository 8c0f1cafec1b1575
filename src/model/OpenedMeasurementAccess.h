// Who may touch an opened stored measurement, and when. Its records reach a GUI through the step rings of
// the processing domains, which every GUI connection shares: a connection loads the steps it is asked for
// from the domains' loaders into the rings and encodes them from there, while the data thread opens and
// closes the measurement (starting and stopping the loaders, emptying the rings, reading the stored header).
// So a connection that loads holds the measurement alone, from its first load to its last encoded value, and
// the data thread holds it alone while it opens or closes it; connections that only read what the rings hold
// (a running measurement, which the data thread writes on its own terms) share it. Nothing one of them reads
// is then moved or freed under it by another.
//
// A GUI connection that opens or closes a measurement asks the data thread for two changes when one is open
// already (a close, then an open), and names the folder before the data thread takes it. What describes the
// opened measurement to a GUI (its info, its event list, its notes) is therefore read under a hold of its own,
// which such a connection keeps for its whole request (CChange): a description is of the measurement before
// the request or after it, whole. The data thread never takes that hold, so a change that waits for the data
// thread never waits for itself; a describer takes it before the measurement's own hold.
//
// What names the opened measurement (its folder) is read beside every holder, without waiting (ReadOfTheOpenOne):
// the data thread changes it only while no measurement is open, and counts each open and close.
//
// The data thread holds the measurement for the whole read of an open, which a hung disk makes last minutes.
// A GUI connection never waits for that beyond the core's end: once the core ends its connections
// (EndConnectionWaits), a connection's wait gives up with CConnectionWaitEnded, which tells the GUI why, and the
// core ends without waiting for the disk. The data thread's own holds wait as before.
#pragma once

#include "core/WriterFirstMutex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <type_traits>

// A GUI connection's wait for the opened measurement that ended without it: the core ends its connections.
class CConnectionWaitEnded : public std::runtime_error {
public:
    CConnectionWaitEnded()
        : std::runtime_error("the core quits while the opened measurement is held for a read of its disk: the "
                             "request is not served")
    {
    }
};

class COpenedMeasurementAccess {
public:
    // How often a connection that waits looks whether the core ends its connections.
    static constexpr std::chrono::milliseconds kConnectionWaitPoll{100};

    // From now on every wait of a GUI connection for the measurement gives up (CConnectionWaitEnded), also one
    // under way: the core ends, and its connections end with it.
    void EndConnectionWaits() { m_connectionWaitsEnded = true; }
    bool AreConnectionWaitsEnded() const { return m_connectionWaitsEnded.load(); }

    // Held alone: loading into the rings, opening, closing. The open flag may be read and set.
    class CExclusive {
    public:
        explicit CExclusive(COpenedMeasurementAccess& access) : m_access(access), m_lock(access.m_mutex) {}
        bool IsOpen() const { return m_access.IsOpen(); }
        void SetOpen(bool open)
        {
            if (open != IsOpen())
                ++m_access.m_openings;
        }

    private:
        COpenedMeasurementAccess& m_access;
        std::unique_lock<CWriterFirstMutex> m_lock;
    };

    // Held beside other readers: what the rings hold is read, nothing is loaded.
    class CShared {
    public:
        explicit CShared(COpenedMeasurementAccess& access) : m_lock(access.m_mutex) {}

    private:
        std::shared_lock<CWriterFirstMutex> m_lock;
    };

    // One read of the rings by a GUI connection: alone where it is to load stored steps into them (an opened
    // measurement's state), beside the other readers otherwise.
    class CReading {
    public:
        CReading(COpenedMeasurementAccess& access, bool toLoad) : m_access(access), m_alone(toLoad)
        {
            if (toLoad)
                m_lock = access.TakeForConnection(access.m_mutex);
            else
                m_sharedLock = access.TakeSharedForConnection(access.m_mutex);
        }
        // Loading is wanted and there is a measurement to load from: a close that came first leaves nothing.
        bool MayLoad() const { return m_alone && m_access.IsOpen(); }

    private:
        COpenedMeasurementAccess& m_access;
        bool m_alone;
        std::unique_lock<CWriterFirstMutex> m_lock;
        std::shared_lock<CWriterFirstMutex> m_sharedLock;
    };

    // Kept by a GUI connection for a whole open or close request, re-opens included.
    class CChange {
    public:
        explicit CChange(COpenedMeasurementAccess& access) : CChange(access, [] { return false; }) {}
        // Not taken (IsHeld false) when giveUp() comes true while another request holds it: a request that need
        // not wait for the other's (an open while the other's open reads its disk) is answered at once.
        template <typename GiveUp>
        CChange(COpenedMeasurementAccess& access, GiveUp giveUp)
            : m_lock(access.TakeForConnection(access.m_changeMutex, giveUp))
        {
        }
        bool IsHeld() const { return m_lock.owns_lock(); }

    private:
        std::unique_lock<CWriterFirstMutex> m_lock;
    };

    // What a GUI is told of the opened measurement: no open or close request is half done meanwhile. Alone
    // where the description is read from the loaders (its info) or changes it (its notes), beside the other
    // readers otherwise (its event list).
    class CDescribing {
    public:
        CDescribing(COpenedMeasurementAccess& access, bool alone)
            : m_access(access), m_noChange(access.TakeSharedForConnection(access.m_changeMutex)), m_reading(access, alone)
        {
        }

        // Whether a stored measurement is open: its loaders' counts describe it, else they are what the last one
        // left.
        bool IsOpen() const { return m_access.IsOpen(); }

    private:
        COpenedMeasurementAccess& m_access;
        // Taken first: a change holds it for its whole request and the measurement's own hold only within it.
        std::shared_lock<CWriterFirstMutex> m_noChange;
        CReading m_reading;
    };

    // What read() gives of the measurement the loaders hold open, read without waiting for any holder; none
    // where none is open. An open or a close that comes between has it read again: what it gives is of one
    // opened measurement, never of the moment a re-open closed it, nor of the folder named for the next open.
    template <typename Read>
    std::optional<std::invoke_result_t<Read&>> ReadOfTheOpenOne(Read read) const
    {
        for (;;) {
            const uint64_t openings = m_openings.load();
            if (!IsOpenAt(openings))
                return std::nullopt;
            auto value = read();
            if (m_openings.load() == openings)
                return value;
        }
    }

private:
    static bool IsOpenAt(uint64_t openings) { return openings % 2 == 1; }
    bool IsOpen() const { return IsOpenAt(m_openings.load()); }

    // mutex, held alone by a connection, unless giveUp() comes true first (no lock then); raises
    // CConnectionWaitEnded when the core ends the connections' waits first.
    template <typename GiveUp>
    std::unique_lock<CWriterFirstMutex> TakeForConnection(CWriterFirstMutex& mutex, GiveUp& giveUp)
    {
        bool ended = false;
        const bool taken = mutex.LockUnless(
            [&] {
                ended = AreConnectionWaitsEnded();
                return ended || giveUp();
            },
            kConnectionWaitPoll);
        if (taken)
            return std::unique_lock<CWriterFirstMutex>(mutex, std::adopt_lock);
        if (ended)
            throw CConnectionWaitEnded();
        return std::unique_lock<CWriterFirstMutex>(mutex, std::defer_lock);
    }

    std::unique_lock<CWriterFirstMutex> TakeForConnection(CWriterFirstMutex& mutex)
    {
        auto never = [] { return false; };
        return TakeForConnection(mutex, never);
    }

    std::shared_lock<CWriterFirstMutex> TakeSharedForConnection(CWriterFirstMutex& mutex)
    {
        if (!mutex.LockSharedUnless([this] { return AreConnectionWaitsEnded(); }, kConnectionWaitPoll))
            throw CConnectionWaitEnded();
        return std::shared_lock<CWriterFirstMutex>(mutex, std::adopt_lock);
    }

    // Writers first: GUIs that read one after the other without pause never keep the data thread or a change
    // out.
    CWriterFirstMutex m_mutex;
    CWriterFirstMutex m_changeMutex;
    // Each open and each close of the domains' loaders counts one: an odd count, they hold an opened measurement
    // to load from. Changed only by the data thread's exclusive hold.
    std::atomic<uint64_t> m_openings{0};
    std::atomic<bool> m_connectionWaitsEnded{false};
};
