// The base of the savers: the operations a processing domain drives in each run and the index of the
// newest record handed to the fields.
#pragma once

class CSaverBase {
public:
    virtual ~CSaverBase() = default;

    virtual void Reserved() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Process() {}
    virtual void Reset() { m_lastSavedIndex = -1; }
    // The absolute buffer index of the newest record handed to the fields; -1 when none.
    virtual int GetLastSavedIndex() const { return m_lastSavedIndex; }

protected:
    int m_lastSavedIndex = -1;
};
