// A device on a serial port ("RS232"): the port name as configured and the two baud rates.
#pragma once

#include "ConnectionType.h"

#include <cstdint>
#include <string>

class CConnectionTypeSerial : public CConnectionType {
public:
    CConnectionTypeSerial() { Reset(); }

    void Reset() override;
    void InitGuard() override;
    // A SpeedInit of 0 means "initialise at the normal speed".
    virtual void Init(const std::string& port, int32_t speed, int32_t speedInit);
    // The number of a port named COM1 .. COM9 (any letter case), 0 for any other name.
    virtual int32_t GetPortNumber() const;

    const std::string& GetPort() const { return m_port; }
    int32_t GetSpeed() const { return m_speed; }
    int32_t GetSpeedInit() const { return m_speedInit; }

private:
    std::string m_port;
    int32_t m_speed = 0;
    int32_t m_speedInit = 0;
};
