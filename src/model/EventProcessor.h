// The base model's event handler. The trolley replaces event handling altogether, so the base handler
// only marks that event handling was set up.
#pragma once

class CEventProcessor {
public:
    virtual ~CEventProcessor() = default;
    virtual void Reset() {}
    virtual void Start() {}
    virtual void Stop() {}
};
