// The interface of a measured object's segment, as the life-cycle code sees it.
#pragma once

class CSegmentBase {
public:
    virtual ~CSegmentBase() = default;

    virtual void Reserved() {}
    virtual void Reset() {}
    // True when a step produced a record.
    virtual bool Process() { return false; }
    virtual bool IsBehind() const { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Rewrite() {}
};
