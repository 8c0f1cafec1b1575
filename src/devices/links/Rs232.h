// The serial byte link on the POSIX serial port of src/platform. "COMn" stays the configured name; the
// device behind it comes from TVK_COMn, else /dev/ttyS<n-1>. Reads keep the Windows time-out rule of the
// link: a read of n bytes returns when all came or after n + read-time-out milliseconds, counted on the
// injectable clock with 1 ms polls.
#pragma once

#include "core/Clock.h"
#include "devices/links/IComm.h"
#include "platform/SerialPort.h"

#include <string>

namespace Rs232 {

class CRs232 : public ICOMM::IComm {
public:
    // Codes of SetFlags, as the Windows EscapeCommFunction numbers them.
    enum EscapeCode { SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6 };

    static constexpr uint32_t kOpenReadTimeoutMs = 1500;
    static constexpr uint32_t kOpenWriteTimeoutMs = 5000;

    // Opens at once; a failed open raises its exception.
    CRs232(int portNumber, int baudRate, bool rts, bool dtr, CClock& clock = CClock::System());
    ~CRs232() override;

    // COM1 at 19200 baud with RTS and DTR set.
    void Open() override;
    void Open(int portNumber, int baudRate, bool rts, bool dtr);
    bool IsOpen() override { return m_port.IsOpen(); }
    void Close() override;
    void SetTimeout(uint32_t readMs, uint32_t writeMs) override;
    void GetTimeout(uint32_t& readMs, uint32_t& writeMs) override;
    bool WaitForInQue(uint32_t n, uint32_t timeoutMs) override;
    void WriteData(const void* bytes, uint32_t n) override;
    uint32_t ReadData(void* buffer, uint32_t n) override;
    uint32_t ReadDataWaiting(void* buffer, uint32_t n, uint32_t timeoutMs) override;
    uint32_t ReadInQueSize() override;
    void FlushIn() override;

    // Passes one modem-line code (SETRTS, CLRRTS, SETDTR, CLRDTR) to the port.
    void SetFlags(int code);

    bool RtsSupported() const { return rtsSupported; }
    bool DtrSupported() const { return dtrSupported; }
    int PortNumber() const { return portNumber; }
    int BaudRate() const { return baudRate; }

private:
    void OpenPort(int number, int baud, bool rts, bool dtr);

    int portNumber = 0;
    int baudRate = 0;
    Platform::CSerialPort m_port;
    bool rtsSupported = false;
    bool dtrSupported = false;
    uint32_t m_readTimeoutMs = 0;
    uint32_t m_writeTimeoutMs = 0;
    CClock& m_clock;
};

}  // namespace Rs232
