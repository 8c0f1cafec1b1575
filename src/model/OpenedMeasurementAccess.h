// Who may touch an opened stored measurement, and when. Its records reach a GUI through the step rings of
// the processing domains, which every GUI connection shares: a connection loads the steps it is asked for
// from the domains' loaders into the rings and encodes them from there, while the data thread opens and
// closes the measurement (starting and stopping the loaders, emptying the rings, reading the stored header).
// So a connection that loads holds the measurement alone, from its first load to its last encoded value, and
// the data thread holds it alone while it opens or closes it; connections that only read what the rings hold
// (a running measurement, which the data thread writes on its own terms) share it. Nothing one of them reads
// is then moved or freed under it by another.
#pragma once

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
        std::unique_lock<std::shared_mutex> m_lock;
    };

    // Held beside other readers: what the rings hold is read, nothing is loaded.
    class CShared {
    public:
        explicit CShared(COpenedMeasurementAccess& access) : m_lock(access.m_mutex) {}

    private:
        std::shared_lock<std::shared_mutex> m_lock;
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

private:
    std::shared_mutex m_mutex;
    // Whether the domains' loaders hold an opened measurement to load from.
    bool m_open = false;
};
