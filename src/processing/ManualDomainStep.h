// Implemented by a data model that can step the main domain by hand (the trolley's): while its counter is
// 0 or more, the distance resampler takes the counter times the step as the track position instead of the
// wheel counts. A data model without it never steps by hand.
#pragma once

#include <cstdint>

class CManualDomainStep {
public:
    virtual ~CManualDomainStep() = default;
    // True while the manual step counter is 0 or more.
    virtual bool IsManualDomainStep() const = 0;
    virtual int64_t GetManualDomainStep() const = 0;
};
