// A fake measuring card for the driver's tests. It speaks the card's protocol over one of the transports
// of FakeCardPort.h: it answers every request frame and every poke, keeps a configuration, identification
// texts and a packet ring of 32768 bytes in four segments, streams card records in CRC-protected packets,
// and can be scripted to misbehave: a bad checksum, a wrong command byte, silence, an ERR answer, status
// bits, ignored pokes, damaged or missing packets, an IDENT answer inside the stream, a refused restart,
// and the faults of a link under way (bytes lost, a datagram cut short, a stall, a reset or ended link).
//
// For the driver's tests the fake runs in the test's thread: Pump() is called from the clock's sleeps
// (PumpedClock), so every exchange happens in a fixed order. For a program of its own it samples on its
// own at its configured rate and is pumped by CFakeCardServer's thread. It computes its checksums and
// CRCs on its own, apart from the driver's. Everything the driver sent is kept, frame by frame, for exact
// comparisons.
#pragma once

#include "FakeCardPort.h"
#include "FakeCardSamples.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One scripted misbehaviour, used for the next answer to a command.
struct FakeFault {
    enum Kind {
        BadChecksum,   // answer with a wrong checksum byte
        WrongCommand,  // answer as if to another command
        StaleAnswerFirst,  // an answer to another command first, then the right one
        Silence,       // no answer at all
        ErrorAnswer,   // response code 0x83
        StatusByte,    // answer with this status byte
        ResponseCode,  // answer with this response code
        AnswerData,    // answer with these data bytes
    };
    FakeFault(Kind faultKind, uint8_t faultValue = 0, Bytes faultData = {})
        : kind(faultKind), value(faultValue), data(std::move(faultData))
    {
    }
    Kind kind;
    uint8_t value = 0;
    Bytes data;
    int copies = 1;  // the answer is sent this many times, as by a card that keeps repeating itself
};

// One scripted misbehaviour of the stream, used when the packet with that index is sent.
enum class FakePacketFault {
    BadCrc,           // the CRC is damaged
    CrcWithoutStatus, // the CRC leaves out the status byte
    Truncated,        // only part of the packet is sent, the rest is lost
    Silence,          // the card stops sending (but believes it streams)
    IdentInStream,    // the card stops streaming and sends its 0x81 answer where the packet would be
    InternalError,    // status 4 in the packet
    BufferFull,       // status 0x20 in the packet
    ShortFrame,       // six bytes holding a 3-byte frame with a good checksum, then silence
    OverlongFrame,    // five bytes whose length byte says 9, then silence
    // Faults of a link under way; the card itself goes on streaming unless said otherwise.
    DroppedBytes,       // a few bytes in the middle of the packet are lost
    TruncatedDatagram,  // only the first half of the packet arrives (one datagram cut short)
    Stall,              // the card sends nothing for the stall time, then goes on where it was
    ConnectionReset,    // the link is reset (TCP: RST); the card stops streaming
    EndOfStream,        // the link is ended (TCP: FIN); the card stops streaming
};

// When a fault struck and how the card saw the core get over it (steady-clock microseconds; -1: never).
struct FakeFaultTiming {
    FakePacketFault fault;
    int64_t struckUs = -1;
    int64_t restartUs = -1;    // the core asked for the stream again (command 19 or 20)
    int64_t caughtUpUs = -1;   // streaming again with no more than two packets left to send
};

class CFakeCard {
public:
    static constexpr uint16_t kRingBytes = 32768;
    static constexpr uint8_t kSegments = 4;

    explicit CFakeCard(IFakeCardPort& port);

    // Reads what the driver sent, answers it, and sends the next stream packet when streaming.
    void Pump();

    // Script.
    void AddFault(int command, const FakeFault& fault, int times = 1);
    void IgnorePokes(int count) { m_pokesToIgnore = count; }
    void SetPokeAnswerStatus(uint8_t status) { m_pokeStatus = status; }
    void SetPokesUntilRestarted(int count) { m_pokesUntilRestarted = count; }
    void SetFirmware(const std::string& text) { m_identification[2] = text; }
    void SetIdentification(int which, const std::string& text) { m_identification[which] = text; }
    void RefusePacketSize(bool refuse) { m_refusePacketSize = refuse; }
    void SetConfigurationAnswerLength(int bytes) { m_configurationAnswerBytes = bytes; }
    void SetStatusAnswerData(const Bytes& data) { m_statusData = data; }
    void SetMeasuring(bool measuring) { m_measuring = measuring; }
    void SetPacketSize(uint8_t packetSize) { m_configuration[6] = packetSize; }
    void AddPacketFault(uint64_t packetIndex, FakePacketFault fault) { m_packetFaults[packetIndex] = fault; }
    void RefuseNextRestart() { m_refuseRestart = true; }
    // Where in the card's ring (counted in bytes over all segments) the first record byte lies.
    void SetRingStart(uint64_t absoluteByte) { m_ringStart = absoluteByte; }

    // The card samples on its own while it measures, at the samplingFreq of its configuration, with the
    // values of FakeCardSamples.h in the layout of the multiplexer schema the core sent; its ring holds
    // 32768 bytes that are not yet streamed, and a sample that finds it full is lost (and reported as a
    // full buffer in the next packet's status). Time is the steady clock.
    void SampleOnItsOwn(int stallMs = 1000)
    {
        m_sampling = true;
        m_stallMs = stallMs;
    }
    uint64_t SamplesMade() const { return m_samplesMade; }
    uint64_t SamplesLost() const { return m_samplesLost; }
    const FakeMuxSchema& Schema() const { return m_schema; }
    // Records the stream has sent whole at least once since the start of the measurement.
    uint64_t RecordsSent() const;
    const std::vector<FakeFaultTiming>& FaultTimings() const { return m_faultTimings; }
    static int64_t NowUs();

    // Card records to stream: each starts with its length byte.
    void AddRecord(const Bytes& record);
    // Card records made on demand, numbered from 0, whenever the stream has sent every record queued so
    // far: a card that never runs dry, for tests that measure for as long as they like.
    void SetRecordSource(std::function<Bytes(uint64_t)> source) { m_recordSource = std::move(source); }

    // What the driver sent: every request frame and every poke ({0x00}), in order.
    const std::vector<Bytes>& Received() const { return m_received; }
    int RequestCount(int command) const;
    int PokeCount() const { return m_pokes; }
    const Bytes& LastConfigurationWritten() const { return m_lastConfigurationWritten; }
    const std::vector<Bytes>& PeripheryMessages() const { return m_peripheryMessages; }
    bool Streaming() const { return m_streaming; }
    uint64_t PacketsSent() const { return m_packetsSent; }
    uint8_t PacketSize() const { return m_configuration[6]; }

    // Independent reference computations.
    static uint8_t Sum8(const Bytes& bytes, size_t n);
    static uint16_t Crc16Mcrf4xx(const Bytes& bytes);
    static Bytes ResponseFrame(uint8_t command, uint8_t responseCode, const Bytes& data, uint8_t status);

private:
    void HandleInput();
    void HandleRequest(const Bytes& frame);
    void HandlePoke();
    void Answer(uint8_t command, uint8_t responseCode, const Bytes& data, uint8_t status = 0);
    Bytes DefaultAnswerData(uint8_t command, const Bytes& requestData, uint8_t& responseCode);
    bool SendNextPacket();
    // whole: the packet goes out as the card made it, not damaged by a fault.
    void SendPacket(uint64_t index, const Bytes& packet, bool whole);
    void SendDuePackets();
    void MakeDueSamples();
    void StartSampling();
    void TakeSchema(const Bytes& message);
    void NoteRestart();
    void NoteCaughtUp();
    uint64_t UnsentBytes() const;
    Bytes Packet(uint64_t index, bool blockRead, uint8_t status) const;
    bool PacketAvailable(uint64_t index) const;
    bool FindPacket(uint16_t offset, uint8_t segment, uint64_t& index) const;
    uint16_t OffsetOf(uint64_t absoluteByte) const { return static_cast<uint16_t>(absoluteByte % kRingBytes); }
    uint8_t SegmentOf(uint64_t absoluteByte) const
    {
        return static_cast<uint8_t>((absoluteByte / kRingBytes) % kSegments);
    }

    IFakeCardPort& m_port;
    Bytes m_input;
    std::vector<Bytes> m_received;
    std::map<int, int> m_requestCounts;
    int m_pokes = 0;
    std::map<int, std::deque<FakeFault>> m_faults;
    int m_pokesToIgnore = 0;
    uint8_t m_pokeStatus = 0;
    int m_pokesUntilRestarted = 2;
    int m_restartPokesLeft = 0;
    std::string m_identification[3] = {"SN-0042 ", "BRX-HW3 ", "BRX_FW_V2-18"};
    Bytes m_configuration;
    bool m_refusePacketSize = false;
    int m_configurationAnswerBytes = 25;
    Bytes m_statusData;
    Bytes m_lastConfigurationWritten;
    std::vector<Bytes> m_peripheryMessages;
    bool m_measuring = false;
    bool m_streaming = false;
    bool m_silentStream = false;
    bool m_refuseRestart = false;
    Bytes m_recordBytes;        // the card's record sequence, from the start of the measurement
    uint64_t m_ringStart = 0;
    uint64_t m_nextPacket = 0;  // index of the next packet to stream
    uint64_t m_packetsSent = 0;
    std::map<uint64_t, FakePacketFault> m_packetFaults;
    std::function<Bytes(uint64_t)> m_recordSource;
    uint64_t m_recordsMade = 0;

    bool m_sampling = false;
    int m_stallMs = 1000;
    int64_t m_samplingStartUs = 0;
    uint64_t m_samplesMade = 0;
    uint64_t m_samplesLost = 0;
    bool m_reportFullBuffer = false;
    int64_t m_stalledUntilUs = 0;
    uint64_t m_highestPacketSent = 0;  // packets sent whole at least once, counted from 1
    FakeMuxSchema m_schema;
    std::vector<FakeFaultTiming> m_faultTimings;
};
