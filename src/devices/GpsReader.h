// The GPS reader: turns the byte stream of a GPS receiver into fixes. It owns one byte link (serial or
// UDP; it opens no socket of its own), reads the stream line by line and hands each line to the NMEA
// parser until a line yields at least one sentence, which makes one fix. Instead of a receiver it can
// produce synthetic fixes at a fixed period. One reader belongs to one thread (the GPS thread).
//
// Every wait (the 3 s read time-out, the simulation period, the pauses while no byte has arrived) goes
// through the injectable clock, which is also handed to the links the reader opens.
#pragma once

#include "core/Clock.h"
#include "devices/GpsInfo.h"
#include "devices/NmeaParser.h"
#include "devices/links/IComm.h"

#include <cstdint>
#include <memory>
#include <string>

class CGpsReader {
public:
    static constexpr int64_t kReadTimeoutMs = 3000;
    static constexpr int kLineBufferBytes = 256;
    // One byte of the line buffer stays free for the zero written after a line's LF.
    static constexpr int kLineLimitBytes = kLineBufferBytes - 1;

    explicit CGpsReader(CClock& clock = CClock::System());
    virtual ~CGpsReader();
    CGpsReader(const CGpsReader&) = delete;
    CGpsReader& operator=(const CGpsReader&) = delete;

    // Resets the reader and opens a UDP link bound to the local endpoint and connected to the receiver.
    // A failure raises ZavRuntimeException "GpsReader:Init - cannot initialize UDP connection!" with the
    // link's exception nested.
    virtual void OpenUdp(const std::string& localAddress, uint16_t localPort, const std::string& remoteAddress,
                         uint16_t remotePort);

    // Resets the reader and opens the serial port COMn. A failure raises ZavRuntimeException
    // "GpsReader:Init - cannot initialize RS232 connection!" with the link's exception nested.
    virtual void OpenRs232(int portNumber, int baudRate, bool rts, bool dtr);

    // Resets the reader and makes it produce one synthetic fix per period (seconds); returns 0.
    virtual int InitSimulation(int periodSeconds);

    // Override point for a receiver that needs setting up; the receivers in use need none.
    virtual void Configure();

    // Closes the link when it is open; the link object stays until Reset or destruction. A failure raises
    // ZavRuntimeException "GpsReader:Close - cannot close RS232 connection!" (for either link).
    virtual void Close();

    virtual bool IsOpen();

    // Deletes the link and returns to the initial state (no source, period 1 s, line limit 255).
    virtual void Reset();

    // Discards the input waiting at the link.
    virtual void FlushIn();

    // The next fix: one line of the receiver that yields at least one sentence (its `mask` tells which),
    // or the next synthetic fix. A receiver that delivers no such line for 3 s raises ZavRuntimeException
    // "GPS Read timeout".
    virtual void ReadFix(GpsInfo& fix);

    // Reads one line into `buffer` (which holds limit + 1 bytes): up to and including its LF, followed by
    // a zero; or `limit` bytes without an LF; or what came within 3 s. Returns true when at least one
    // byte before the LF was read. False at once without a link or with a limit of 0.
    virtual bool ReadLine(char* buffer, int limit);

    // Bytes the last ReadLine stored, its LF included.
    int LastLineBytes() const { return m_lastLineBytes; }

private:
    void ReadSimulatedFix(GpsInfo& fix);
    void ReadReceivedFix(GpsInfo& fix);

    CClock& m_clock;
    std::unique_ptr<ICOMM::IComm> m_link;
    int32_t m_simulationPeriodS = 1;
    bool m_simulating = false;
    uint64_t m_simulationCounter = 0;
    char m_line[kLineBufferBytes] = {};
    int32_t m_lineLimit = kLineLimitBytes;
    int m_lastLineBytes = 0;
    NmeaParser m_parser{};
};
