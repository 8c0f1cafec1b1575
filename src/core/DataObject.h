// The base of every record kept in a ring buffer: the absolute index under which it was last reserved and a
// key by which a buffer can find it again.
#pragma once

class CDataObject {
public:
    virtual ~CDataObject() = default;

    // Subclasses extend it to clear their payload.
    virtual void Reset()
    {
        m_index = 0;
        m_key = 0.0;
    }

    int GetAbsIndex() const { return m_index; }
    void SetAbsIndex(int index) { m_index = index; }
    double GetKey() const { return m_key; }
    void SetKey(double key) { m_key = key; }

protected:
    int m_index = 0;
    double m_key = 0.0;
};
