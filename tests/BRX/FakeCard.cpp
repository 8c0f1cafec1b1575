/*
 * Turns the bytes a driver sends into card behaviour, one Pump call at a time. Received bytes
 * collect in m_input, HandleInput cuts them into pokes and frames, and HandleRequest changes the
 * card's state and answers. After that Pump streams packets cut from m_recordBytes, one flat run
 * of card records in which packet k starts at byte k times the packet size. m_nextPacket is the
 * stream's position in that run: a measurement start sets it to 0, a restart by position moves it,
 * and sending a packet advances it. Scripted faults wait in per-command queues and a per-packet
 * map, and are used up as they strike.
 */
#include "FakeCard.h"

#include <algorithm>
#include <chrono>

namespace {

// No frame can have length 0, so the first byte alone tells a poke from a frame.
const uint8_t kPoke = 0x00;
const uint8_t kReady = 0x81;
const uint8_t kDone = 0x82;
const uint8_t kErr = 0x83;
const uint8_t kNotEnough = 0x84;
const uint8_t kData = 0x88;
const uint8_t kStatusBufferFull = 0x20;
const uint8_t kSchemaMessage = 0xFE;
// A card that is behind sends what it has as fast as the link takes it, a few packets at a time, so that
// it still hears a poke between them.
const int kPacketsPerPump = 16;
const uint64_t kCaughtUpPackets = 2;

// Low byte first: 19200 is 0x4B00 and is stored as 0x00, 0x4B. The vector must already reach at +
// 1.
void PutU16(Bytes& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

CFakeCard::CFakeCard(IFakeCardPort& port) : m_port(port), m_configuration(25, 0)
{
    PutU16(m_configuration, 0, 100);  // samplingFreq
    m_configuration[2] = 1;            // samplingFreqMult
    PutU16(m_configuration, 3, 10);    // samplingLen
    m_configuration[5] = 1;            // samplingLenDiv
    m_configuration[6] = 23;           // packetSize
    m_configuration[7] = 1;            // numOfPeripheralCmds
    m_configuration[8] = 110;          // warningLowVolt
    m_configuration[9] = 100;          // powerOffLowVolt
    m_configuration[20] = 0xFF;        // comPortType
    PutU16(m_configuration, 21, 19200);
}

// Sum of the first n bytes modulo 256, used both to build answers and to check requests. For the
// answer to a poke, 05 80 81 00 adds up to 0x106, so the checksum is 0x06.
uint8_t CFakeCard::Sum8(const Bytes& bytes, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

// Reflected polynomial 0x8408, start value 0xFFFF and no final inversion; empty input therefore
// gives 0xFFFF.
uint16_t CFakeCard::Crc16Mcrf4xx(const Bytes& bytes)
{
    // Bit by bit, as the variant is defined: no table shared with the driver.
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

Bytes CFakeCard::ResponseFrame(uint8_t command, uint8_t responseCode, const Bytes& data, uint8_t status)
{
    Bytes frame;
    // The length counts the whole frame: itself, command, response code, status and checksum make
    // 5, so two data bytes give 7. More than 250 data bytes would not fit the length byte.
    frame.push_back(static_cast<uint8_t>(data.size() + 5));
    frame.push_back(command);
    frame.push_back(responseCode);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(status);
    frame.push_back(Sum8(frame, frame.size()));
    return frame;
}

int64_t CFakeCard::NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t CFakeCard::RecordsSent() const
{
    // Records lie back to back from the start of the measurement; count those that end inside the packets sent.
    const uint64_t bytesSent = m_highestPacketSent * PacketSize();
    // Each step jumps by the record's own length byte. With records of 10 bytes and one 23-byte
    // packet sent, those ending at 10 and 20 count and the one ending at 30 does not. A zero
    // length byte ends the walk, which would otherwise stay in place.
    uint64_t records = 0;
    for (uint64_t at = 0; at < m_recordBytes.size() && at + m_recordBytes[at] <= bytesSent && m_recordBytes[at] > 0;
         at += m_recordBytes[at])
        ++records;
    return records;
}

// Faults queue up per command and each is used for one request, in the order they were added.
void CFakeCard::AddFault(int command, const FakeFault& fault, int times)
{
    for (int i = 0; i < times; ++i)
        m_faults[command].push_back(fault);
}

// Records are not aligned to packets, so one may begin in one packet and end in the next.
void CFakeCard::AddRecord(const Bytes& record)
{
    m_recordBytes.insert(m_recordBytes.end(), record.begin(), record.end());
}

int CFakeCard::RequestCount(int command) const
{
    const auto found = m_requestCounts.find(command);
    return found == m_requestCounts.end() ? 0 : found->second;
}

void CFakeCard::Pump()
{
    // Input comes before streaming, so a poke or stop command received in this turn takes effect
    // before another packet leaves.
    const Bytes bytes = m_port.Receive();
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    HandleInput();
    if (m_sampling) {
        // Samples are made first so that this turn's packets can carry them, and catching up is
        // judged last, on what is then still unsent.
        MakeDueSamples();
        SendDuePackets();
        NoteCaughtUp();
    } else if (m_streaming && !m_silentStream) {
        SendNextPacket();
    }
}

// Clears the record run so that packet 0 is the first of the new measurement. The caller resets
// m_nextPacket, which has to go back to 0 together with the records.
void CFakeCard::StartSampling()
{
    m_recordBytes.clear();
    m_ringStart = 0;
    m_samplesMade = 0;
    m_samplesLost = 0;
    m_highestPacketSent = 0;
    m_reportFullBuffer = false;
    m_samplingStartUs = NowUs();
}

// Measured from the stream's position, so a restart further back makes bytes count as unsent
// again. With 100 bytes made, 23-byte packets and m_nextPacket at 3, 31 bytes are unsent.
uint64_t CFakeCard::UnsentBytes() const
{
    const uint64_t streamed = m_nextPacket * PacketSize();
    return m_recordBytes.size() > streamed ? m_recordBytes.size() - streamed : 0;
}

void CFakeCard::MakeDueSamples()
{
    const uint16_t frequency = static_cast<uint16_t>(m_configuration[0] | (m_configuration[1] << 8));
    if (!m_measuring || !m_schema.Known() || frequency == 0)
        return;
    // The total due since the start, not since the last call, so rounding does not add up: 250000
    // us at 100 Hz make 25 samples. Samples that fell due while the schema was unknown are made
    // together once it is there.
    const uint64_t due = static_cast<uint64_t>(NowUs() - m_samplingStartUs) * frequency / 1000000u;
    for (; m_samplesMade < due; ++m_samplesMade) {
        const Bytes record = fakecard::Record(m_schema, m_samplesMade);
        // A lost sample still uses up its number, so the records that follow show a gap instead of
        // a shifted sequence.
        if (UnsentBytes() + record.size() > kRingBytes) {
            ++m_samplesLost;  // the ring holds nothing older than what the stream has not sent yet
            m_reportFullBuffer = true;
            continue;
        }
        AddRecord(record);
    }
}

void CFakeCard::SendDuePackets()
{
    if (!m_streaming || m_silentStream || NowUs() < m_stalledUntilUs)
        return;
    for (int i = 0; i < kPacketsPerPump && m_streaming; ++i)
        if (!SendNextPacket())
            return;
}

void CFakeCard::NoteRestart()
{
    // One restart is noted for all faults still waiting for one; times already noted stay.
    for (FakeFaultTiming& timing : m_faultTimings)
        if (timing.restartUs < 0)
            timing.restartUs = NowUs();
}

void CFakeCard::NoteCaughtUp()
{
    if (!m_streaming || NowUs() < m_stalledUntilUs || UnsentBytes() > kCaughtUpPackets * PacketSize())
        return;
    // In step again: after the core restarted the stream, or after a stall that needed no restart.
    for (FakeFaultTiming& timing : m_faultTimings)
        if (timing.caughtUpUs < 0 && (timing.restartUs >= 0 || timing.fault == FakePacketFault::Stall))
            timing.caughtUpUs = NowUs();
}

void CFakeCard::TakeSchema(const Bytes& message)
{
    // FE 00, the four counts, then one channel number per channel.
    if (message.size() < 6 || message[0] != kSchemaMessage)
        return;
    // Filled apart from m_schema, so a message whose channel list does not match its counts leaves
    // the former schema in force. Counts 2, 1, 0, 0 need three channel bytes, nine bytes in all.
    FakeMuxSchema schema;
    schema.adCount = message[2];
    schema.ircCount = message[3];
    schema.diCount = message[4];
    schema.doCount = message[5];
    schema.channels.assign(message.begin() + 6, message.end());
    const size_t listed = static_cast<size_t>(schema.adCount + schema.ircCount + schema.diCount + schema.doCount);
    if (schema.channels.size() == listed)
        m_schema = schema;
}

void CFakeCard::HandleInput()
{
    while (!m_input.empty()) {
        if (m_input[0] == kPoke) {
            m_input.erase(m_input.begin());
            m_received.push_back({kPoke});
            HandlePoke();
            continue;
        }
        const size_t length = m_input[0];
        if (length < 3) {  // no frame starts like this: drop the byte, as a card resynchronises
            m_received.push_back({m_input[0]});
            m_input.erase(m_input.begin());
            continue;
        }
        // An incomplete frame stays in m_input until a later Pump brings the rest. Until then a
        // zero byte that arrives is part of the frame, not a poke.
        if (m_input.size() < length)
            return;
        const Bytes frame(m_input.begin(), m_input.begin() + static_cast<long>(length));
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(length));
        m_received.push_back(frame);
        HandleRequest(frame);
    }
}

void CFakeCard::HandlePoke()
{
    ++m_pokes;
    // A poke always stops the stream; whether it is answered depends on the script and on a restart.
    m_streaming = false;
    m_silentStream = false;
    // Pokes during a restart are used up before the scripted ignored ones. With the default of 2,
    // the first two pokes after command 13 stay unanswered. A poke leaves m_nextPacket and
    // m_measuring alone, so command 20 can resume the stream where it stopped.
    if (m_restartPokesLeft > 0) {
        --m_restartPokesLeft;
        return;
    }
    if (m_pokesToIgnore > 0) {
        --m_pokesToIgnore;
        return;
    }
    m_port.Send(ResponseFrame(0x80, kReady, {}, m_pokeStatus));
}

void CFakeCard::Answer(uint8_t command, uint8_t responseCode, const Bytes& data, uint8_t status)
{
    m_port.Send(ResponseFrame(command, responseCode, data, status));
}

// Carries out the command as well as choosing its answer. It runs before a fault alters the
// answer, so a command takes effect even when its answer is then spoiled.
Bytes CFakeCard::DefaultAnswerData(uint8_t command, const Bytes& request, uint8_t& responseCode)
{
    responseCode = kDone;
    switch (command) {
    case 0: responseCode = kReady; return {};
    case 5:
        responseCode = kData;
        return m_statusData.empty() ? Bytes{0x00, static_cast<uint8_t>(m_measuring ? 0x08 : 0x00)} : m_statusData;
    case 6:
        m_measuring = true;
        // Starts the measurement but not the stream, which waits for command 19 or 20. Without own
        // sampling the records stay, so a test can queue them beforehand.
        m_nextPacket = 0;
        // The sampling start time is set only here, so SampleOnItsOwn has to be called before
        // command 6.
        if (m_sampling)
            StartSampling();
        return {};
    case 7: m_measuring = false; m_streaming = false; return {};
    case 9:
        responseCode = kData;
        // The scripted answer length must lie between 0 and the 25 bytes the configuration holds.
        return Bytes(m_configuration.begin(), m_configuration.begin() + m_configurationAnswerBytes);
    case 11: case 29: case 125: responseCode = kData; return {0x12, 0x34};
    case 12: return {};
    case 13: m_restartPokesLeft = m_pokesUntilRestarted; m_streaming = false; m_measuring = false; return {};
    case 14:
        // The first two request bytes are not part of the message, so a request needs at least
        // those two. Messages are kept whether or not TakeSchema accepts them.
        m_peripheryMessages.emplace_back(request.begin() + 2, request.end());
        TakeSchema(m_peripheryMessages.back());
        responseCode = kData;
        return {0x00};
    case 15: {
        const uint8_t keptPacketSize = m_configuration[6];
        m_lastConfigurationWritten = request;
        // A write of another length is kept for the test to look at and answered as done, but
        // changes nothing.
        if (request.size() == 25)
            m_configuration = request;
        // A packet without data cannot be sent: the card keeps its own size.
        if (m_refusePacketSize || m_configuration[6] == 0)
            m_configuration[6] = keptPacketSize;
        return {};
    }
    case 18: return {};
    case 19: {
        if (m_refuseRestart) {
            m_refuseRestart = false;
            responseCode = kErr;
            return {};
        }
        const uint16_t offset = static_cast<uint16_t>(request[0] | (request[1] << 8));
        uint64_t index = 0;
        if (request.size() < 3 || !FindPacket(offset, request[2], index)) {
            responseCode = kErr;
            return {};
        }
        // FindPacket also accepts the position just after the last complete packet; the stream
        // then waits until that packet has filled.
        m_nextPacket = index;
        m_streaming = true;
        NoteRestart();
        return {};
    }
    case 20: m_streaming = true; NoteRestart(); return {};
    // The ring size 32768 is 0x8000, sent low byte first, followed by the number of segments.
    case 22: responseCode = kData; return {0x00, 0x80, kSegments};
    case 23: {
        responseCode = kData;
        // An empty request gets text 0, and numbers above 2 get text 2, the one SetFirmware
        // replaces.
        const std::string& text = m_identification[request.empty() ? 0 : std::min<int>(request[0], 2)];
        return Bytes(text.begin(), text.end());
    }
    default: responseCode = kErr; return {};
    }
}

void CFakeCard::HandleRequest(const Bytes& frame)
{
    const uint8_t command = frame[1];
    ++m_requestCounts[command];
    // What lies between the command byte and the checksum. HandleInput passes on no frame shorter
    // than 3 bytes, so this may be empty but the range is valid.
    const Bytes request(frame.begin() + 2, frame.end() - 1);
    // Checked before the fault queue, so a damaged request is counted but uses up no scripted
    // fault.
    if (Sum8(frame, frame.size() - 1) != frame.back()) {
        Answer(command, kErr, {}, 0x02);  // the card did not read the command correctly
        return;
    }
    FakeFault fault{FakeFault::StatusByte, 0, {}};
    bool faulty = false;
    auto& queue = m_faults[command];
    if (!queue.empty()) {
        fault = queue.front();
        queue.pop_front();
        faulty = true;
    }
    // Leaves before the command is carried out: to the card, a silenced request never happened.
    if (faulty && fault.kind == FakeFault::Silence)
        return;

    if (command == 3) {  // block read: the answer, then the packet as raw bytes
        const uint16_t offset = static_cast<uint16_t>(request[0] | (request[1] << 8));
        uint64_t index = 0;
        if (request.size() < 4 || !FindPacket(offset, request[2], index) || !PacketAvailable(index)) {
            Answer(command, kNotEnough, {});
            return;
        }
        Bytes answer = ResponseFrame(command, kDone, {}, 0);
        const Bytes packet = Packet(index, true, 0);
        answer.insert(answer.end(), packet.begin(), packet.end());
        m_port.Send(answer);
        return;
    }

    uint8_t responseCode = kDone;
    Bytes data = DefaultAnswerData(command, request, responseCode);
    uint8_t status = 0;
    uint8_t answeredCommand = command;
    if (faulty) {
        switch (fault.kind) {
        case FakeFault::WrongCommand: answeredCommand = fault.value; break;
        case FakeFault::ErrorAnswer: responseCode = kErr; data.clear(); break;
        case FakeFault::StatusByte: status = fault.value; break;
        case FakeFault::ResponseCode: responseCode = fault.value; break;
        case FakeFault::AnswerData: data = fault.data; break;
        default: break;
        }
    }
    if (faulty && fault.kind == FakeFault::StaleAnswerFirst)
        m_port.Send(ResponseFrame(fault.value, kData, {0x00, 0x00}, 0));
    Bytes answer = ResponseFrame(answeredCommand, responseCode, data, status);
    // Changed after the frame is built, so everything but the checksum is as it should be. Adding
    // 1 modulo 256 can never give the right value.
    if (faulty && fault.kind == FakeFault::BadChecksum)
        answer.back() = static_cast<uint8_t>(answer.back() + 1);
    for (int copy = 0; copy < (faulty ? fault.copies : 1); ++copy)
        m_port.Send(answer);
}

bool CFakeCard::PacketAvailable(uint64_t index) const
{
    // The whole packet must have been recorded: with 23-byte packets, 45 bytes hold packet 0 only,
    // since packet 1 ends at 46.
    return (index + 1) * PacketSize() <= m_recordBytes.size();
}

bool CFakeCard::FindPacket(uint16_t offset, uint8_t segment, uint64_t& index) const
{
    // The packets the card has written so far, newest first: the ring keeps only the latest of a position,
    // and only what its 32768 bytes still hold.
    const uint64_t packetSize = PacketSize();
    const uint64_t written = packetSize == 0 ? 0 : m_recordBytes.size() / packetSize;
    // Starts at k = written, the packet still being filled, and counts down to 0 without the
    // unsigned index wrapping. A ring position comes round again every 131072 bytes, so going
    // backwards finds its latest use.
    for (uint64_t k = written + 1; k-- > 0;) {
        if (m_sampling && k * packetSize + kRingBytes < m_recordBytes.size())
            break;
        // Offset and segment come from the absolute position: byte 32775 is offset 7 in segment 1.
        const uint64_t start = m_ringStart + k * packetSize;
        if (OffsetOf(start) == offset && SegmentOf(start) == segment) {
            index = k;
            return true;
        }
    }
    return false;
}

// Data, status and CRC, three bytes more than the packet size. The caller must have made sure with
// PacketAvailable that the records reach that far, as the range is copied unchecked.
Bytes CFakeCard::Packet(uint64_t index, bool blockRead, uint8_t status) const
{
    const uint64_t packetSize = PacketSize();
    const uint64_t first = index * packetSize;
    const uint64_t start = m_ringStart + first;
    Bytes packet(m_recordBytes.begin() + static_cast<long>(first),
                 m_recordBytes.begin() + static_cast<long>(first + packetSize));
    packet.push_back(status);
    // The stream XORs the CRC with the ring offset after the packet; a block read with the requested
    // offset plus the packet size, without wrap-around.
    const uint16_t after = blockRead ? static_cast<uint16_t>(OffsetOf(start) + packetSize)
                                     : OffsetOf(start + packetSize);
    // The CRC covers the status byte too. For a 23-byte packet at offset 32760 a block read uses
    // 32783 here, while the stream wraps round to 15.
    const uint16_t crc = static_cast<uint16_t>(Crc16Mcrf4xx(packet) ^ after);
    packet.push_back(static_cast<uint8_t>(crc & 0xFF));
    packet.push_back(static_cast<uint8_t>(crc >> 8));
    return packet;
}

// Returns true exactly when a packet went out and m_nextPacket moved on. After false the position
// is unchanged, so a resumed stream sends the same packet again, now without its fault.
bool CFakeCard::SendNextPacket()
{
    // Asks for records until the next packet is full. The source must not keep returning empty
    // records, or this loop would not end.
    while (m_recordSource && PacketSize() > 0 && !PacketAvailable(m_nextPacket))
        AddRecord(m_recordSource(m_recordsMade++));
    if (!PacketAvailable(m_nextPacket))
        return false;
    const uint64_t index = m_nextPacket;
    uint8_t status = 0;
    if (m_reportFullBuffer) {
        status = kStatusBufferFull;
        m_reportFullBuffer = false;
    }
    const auto found = m_packetFaults.find(index);
    if (found == m_packetFaults.end()) {
        SendPacket(index, Packet(index, false, status), true);
        return true;
    }
    const FakePacketFault fault = found->second;
    m_packetFaults.erase(found);  // each fault strikes once; a repeated packet comes through whole
    m_faultTimings.push_back(FakeFaultTiming{fault, NowUs()});
    Bytes packet = Packet(index, false, status);
    switch (fault) {
    case FakePacketFault::BadCrc: packet.back() ^= 0x5A; break;
    case FakePacketFault::CrcWithoutStatus: {
        const Bytes dataOnly(packet.begin(), packet.begin() + PacketSize());
        // Same ring offset as in Packet, but without the status byte in the sum. The status stays
        // in the packet, so only the CRC differs.
        const uint16_t crc =
            static_cast<uint16_t>(Crc16Mcrf4xx(dataOnly) ^ OffsetOf(m_ringStart + (index + 1) * PacketSize()));
        packet[packet.size() - 2] = static_cast<uint8_t>(crc & 0xFF);
        packet[packet.size() - 1] = static_cast<uint8_t>(crc >> 8);
        break;
    }
    case FakePacketFault::Truncated:
        // Cuts into the data as well as the trailer: of the 26 bytes of a 23-byte packet, 20 are
        // sent.
        packet.resize(PacketSize() - 3);
        m_silentStream = true;
        break;
    case FakePacketFault::Silence: m_silentStream = true; return false;
    case FakePacketFault::IdentInStream:
        m_streaming = false;
        m_port.Send(ResponseFrame(0x80, kReady, {}, 0));
        return false;
    // Built anew instead of patched, so the CRC matches the changed status and the driver gets an
    // intact packet that reports an error.
    case FakePacketFault::InternalError: packet = Packet(index, false, 0x04); break;
    case FakePacketFault::BufferFull: packet = Packet(index, false, kStatusBufferFull); break;
    case FakePacketFault::ShortFrame:
        m_silentStream = true;
        m_port.Send({0x03, 0x00, 0x03, 0x00, 0x00, 0x00});
        return false;
    case FakePacketFault::OverlongFrame:
        m_silentStream = true;
        // The last byte is the right sum of the four before it (0x10A), so only the length byte is
        // at odds with what arrives.
        m_port.Send({0x09, 0x80, 0x81, 0x00, 0x0A});
        return false;
    case FakePacketFault::DroppedBytes:
        // Of 26 bytes, numbers 13 to 17 go missing and 21 arrive.
        packet.erase(packet.begin() + static_cast<long>(packet.size() / 2),
                     packet.begin() + static_cast<long>(packet.size() / 2 + 5));
        break;
    case FakePacketFault::TruncatedDatagram: packet.resize(packet.size() / 2); break;
    case FakePacketFault::Stall:
        m_stalledUntilUs = NowUs() + 1000 * static_cast<int64_t>(m_stallMs);
        return false;  // the packet goes out whole once the stall is over
    case FakePacketFault::ConnectionReset:
    case FakePacketFault::EndOfStream:
        m_streaming = false;  // nobody to stream to
        m_port.Break(fault == FakePacketFault::ConnectionReset);
        return false;
    }
    // The stream moves past the damaged packet, which counts in m_packetsSent but does not raise
    // m_highestPacketSent.
    SendPacket(index, packet, false);
    return true;
}

void CFakeCard::SendPacket(uint64_t index, const Bytes& packet, bool whole)
{
    m_port.Send(packet);
    m_nextPacket = index + 1;
    ++m_packetsSent;
    if (whole)
        m_highestPacketSent = std::max(m_highestPacketSent, index + 1);
}
