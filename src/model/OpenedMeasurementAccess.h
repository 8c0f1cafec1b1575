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
#pragma once

#include "core/WriterFirstMutex.h"

#include <mutex>
#include <optional>
#include <shared_mutex>

class COpenedMeasurementAccess {
public:
    // Held alone: loading into the rings, opening, closing. The open flag may be read and set.
    class CExclusive {
    public:
        explicit CExclusive(COpenedMeasurementAccess& access) : m_access(access), m_lock(access.m_mutex) {}
        bool IsOpen() const { return m_access.m_open; }
        void SetOpen(bool open) { m_access.m_open = open; }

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
        CReading(COpenedMeasurementAccess& access, bool toLoad)
        {
            if (toLoad)
                m_alone.emplace(access);
            else
                m_beside.emplace(access);
        }
        // Loading is wanted and there is a measurement to load from: a close that came first leaves nothing.
        bool MayLoad() const { return m_alone && m_alone->IsOpen(); }

    private:
        std::optional<CExclusive> m_alone;
        std::optional<CShared> m_beside;
    };

    // Kept by a GUI connection for a whole open or close request, re-opens included.
    class CChange {
    public:
        explicit CChange(COpenedMeasurementAccess& access) : m_lock(access.m_changeMutex) {}

    private:
        std::unique_lock<CWriterFirstMutex> m_lock;
    };

    // What a GUI is told of the opened measurement: no open or close request is half done meanwhile. Alone
    // where the description is read from the loaders (its info) or changes it (its notes), beside the other
    // readers otherwise (its event list).
    class CDescribing {
    public:
        CDescribing(COpenedMeasurementAccess& access, bool alone)
            : m_access(access), m_noChange(access.m_changeMutex), m_reading(access, alone)
        {
        }

        // Whether a stored measurement is open: its loaders' counts describe it, else they are what the last one
        // left.
        bool IsOpen() const { return m_access.m_open; }

    private:
        COpenedMeasurementAccess& m_access;
        // Taken first: a change holds it for its whole request and the measurement's own hold only within it.
        std::shared_lock<CWriterFirstMutex> m_noChange;
        CReading m_reading;
    };

private:
    // Writers first: GUIs that read one after the other without pause never keep the data thread or a change
    // out.
    CWriterFirstMutex m_mutex;
    CWriterFirstMutex m_changeMutex;
    // Whether the domains' loaders hold an opened measurement to load from.
    bool m_open = false;
};
