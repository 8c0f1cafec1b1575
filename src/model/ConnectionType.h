// How a device is reached. Each kind of connection is a small class that only holds the configured values
// and checks them; the device creates the right one from its ConnectionInfo element and owns it, and the
// device threads read the values when they open the device.
#pragma once

class CConnectionType {
public:
    virtual ~CConnectionType() = default;

    virtual void Reset() {}
    // Each kind has an Init of its own arguments; this one exists only to refuse the wrong initialisation
    // path, so every kind raises from it.
    virtual void InitGuard() {}
};
