// The stream side of the driver: starting and stopping a measurement and the card's packet stream,
// reading and checking packets while following the card's ring position, re-assembling the card's
// length-prefixed records in the record ring, and the recovery that stops, drains, pokes and restarts the
// stream (or reads a lost packet back by block read) without losing or repeating a record.
#include "BRX/BrxDevice.h"

#include "BRX/BrxChecksum.h"
#include "BRX/BrxExceptions.h"
#include "BRX/BrxStreamPosition.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace BRX {

namespace {

const uint8_t kMeasuringBit = 0x08;
const int64_t kRecordPendingPauseMs = 50;
const int kAttemptForLastExtract = 13;
const int kCodeStreamCrc = 0xFFFE;
const int kCodeInternalError = 4;
const int32_t kCommandNoDataRecord = 10;
const uint32_t kPacketTailBytes = 3;  // status and CRC
const uint8_t kDumpSeparator = 0x2C;

// "(<n> bytes, ''): " and each byte as two lower-case hexadecimal digits and a blank, then a line feed.
std::string PacketDumpText(const uint8_t* bytes, uint32_t n)
{
    std::string text = "(" + std::to_string(n) + " bytes, ''): ";
    char hex[4];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x ", bytes[i]);
        text += hex;
    }
    return text + "\n";
}

// Lowest byte first: 0x1234 with 2 bytes is appended as 34 12.
void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

// Creates the ring on first use and keeps it, because bytes of an unfinished record must outlast
// the call that read them.
BRXExtBuffer& BrxDevice::RecordRing()
{
    if (!recordRing)
        recordRing.reset(new BRXExtBuffer(kRecordRingBytes));
    return *recordRing;
}

// Starts a measurement unless one is running. In that case no start command goes out, no exception
// is raised and position and ring stay untouched, so the caller has to look at the response code:
// kRespError if the card itself reported the measurement.
void BrxDevice::StartMeasurement(BrxResponse& response)
{
    ResetResponse(response);
    if ((QueryControlRegister(response) & kMeasuringBit) != 0) {
        measuring = true;
        response.responseCode = kRespError;
    }
    if (measuring)
        return;
    uint16_t ringBytes = 0;
    uint8_t segments = 0;
    QueryBufferParameteres(response, ringBytes, segments);
    // Packet CRCs and later stream requests are worked out from these values; a leftover offset
    // would make good packets fail their check.
    readOffset = 0;
    segment = 0;
    totalRead = 0;
    // A wrong response code is thrown inside the block on purpose of the handler below, which
    // sorts it and RunCommand's own BRXLogicExceptions alike: kRespError becomes a warning,
    // kRespPeripheriesError gets its own text, the rest pass unchanged.
    try {
        RunCommand(kCmdStartMeasurement, nullptr, 0, response);
        if (response.responseCode != kRespDone)
            throw BRXLogicException("BRX no correct response code from instrument. (StartMeasurement)");
    } catch (const BRXLogicException& e) {
        if (response.responseCode == kRespError || e.code() == kRespError)
            throw BRXWarning("BRX device is in measurement mode or error in device occurred. (StartMeasurement)", e);
        if (response.responseCode == kRespPeripheriesError)
            throw BRXLogicException("BRX Peripheries error. (StartMeasurement)", e);
        throw;
    }
    measuring = true;
    // Otherwise the rest of a record from the previous measurement would be joined to the first
    // packet of this one.
    RecordRing().Reset();
}

// The flags are cleared after the card has confirmed; with another response code the warning
// leaves both as they were.
void BrxDevice::StopMeasurement(BrxResponse& response)
{
    ResetResponse(response);
    RunCommand(kCmdStopMeasurement, nullptr, 0, response);
    if (response.responseCode != kRespDone)
        throw BRXWarning("BRX Stops measurement failed. (StopMeasurement)");
    measuring = false;
    streaming = false;
}

// Sends no position, so readOffset and segment stay as they are.
void BrxDevice::ReStartStreamOnNextContinuously(BrxResponse& response)
{
    RunCommand(kCmdStreamNext, nullptr, 0, response);
    ExpectResponseCode(response, kRespDone,
                       "BRX no correct response code from instrument. (ReStartStreamOnNextContinuously)", true);
    streaming = true;
}

// The offset goes out low byte first: offset 0x0120 in segment 2 is sent as 20 01 02.
// RecoverStream passes the position behind the last good packet, so the stream resumes with the
// one that failed.
void BrxDevice::StartStreamContinuouslyFrom(BrxResponse& response, uint16_t offset, uint8_t fromSegment)
{
    const uint8_t data[] = {static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>(offset >> 8), fromSegment};
    RunCommand(kCmdStreamFrom, data, sizeof(data), response);
    ExpectResponseCode(response, kRespDone,
                       "BRX no correct response code from instrument. (StartStreamContinuouslyFrom)", true);
    streaming = true;
    segment = fromSegment;
}

void BrxDevice::StopDataStreamContinuously()
{
    if (streaming)
        m_logger.information("BRX Stream stopping by the IDENT (StopDataStreamContinuously)");
    Poke();
    // While streaming, packets may still arrive ahead of the card's answer, so it is left to
    // _readAndParseContinuouslyOnePacket, which finds it in the stream and clears the flag.
    // Without a stream the answer is read here.
    if (!streaming) {
        BrxResponse response;
        ReceiveResponse(response);
        if (response.responseCode != kRespReady)
            throw BRXWarning("BRX Stops the stream with no correct response code. (StopDataStreamContinuously)");
    }
}

// Leaves the answer to the poke unread; RecoverStream drops it with the flush that follows.
void BrxDevice::StopDataContinuouslyOnlyWrite()
{
    if (streaming)
        m_logger.information("BRX Stream stopping by the IDENT (StopDataContinuouslyOnlyWrite)");
    Poke();
}

// Reports the damaged packet as a binary dump and again in the exception text, and throws on both
// paths. The position is not moved: readOffset still marks the start of this packet, so the
// recovery can ask for it again.
void BrxDevice::RaiseStreamCrcFailure(const BrxResponse& response, uint8_t status, const uint8_t* crcBytes,
                                      uint16_t computedCrc, uint16_t workingOffset, uint8_t workingSegment,
                                      bool blockRead, uint16_t requestedOffset)
{
    const uint32_t packetSize = configuration.packetSize;
    // The separator can also occur inside the data, so fields are found by position: 21 bytes
    // follow the packet, which makes 53 for a packet of 32.
    std::string record(reinterpret_cast<const char*>(response.data), packetSize);
    record.push_back(static_cast<char>(kDumpSeparator));
    record.push_back(static_cast<char>(status));
    record.push_back(static_cast<char>(kDumpSeparator));
    record.push_back(static_cast<char>(crcBytes[0]));
    record.push_back(static_cast<char>(crcBytes[1]));
    record.push_back(static_cast<char>(kDumpSeparator));
    PutLe(record, computedCrc, 2);
    record.push_back(static_cast<char>(kDumpSeparator));
    PutLe(record, workingOffset, 2);
    record.push_back(static_cast<char>(kDumpSeparator));
    PutLe(record, ringSize, 2);
    record.push_back(static_cast<char>(kDumpSeparator));
    PutLe(record, totalRead, 4);
    record.push_back(static_cast<char>(kDumpSeparator));
    record.push_back(static_cast<char>(workingSegment));
    Dump(blockRead ? "CRC failed (BRX QueryPacketABSBlock)! Data,status,CRC,ExpectedCRC,ReadOfsset,OffsetSize,TotalReaded,Segment\r\n"
                   : "CRC failed! Data,status,CRC,ExpectedCRC,ReadOfsset,OffsetSize,TotalReaded,segment\r\n",
         reinterpret_cast<const uint8_t*>(record.data()), static_cast<uint32_t>(record.size()),
         Poco::Message::PRIO_ERROR);

    uint8_t packet[kRecordDataBytes + kPacketTailBytes];
    std::memcpy(packet, response.data, packetSize);
    packet[packetSize] = status;
    packet[packetSize + 1] = crcBytes[0];
    packet[packetSize + 2] = crcBytes[1];
    const std::string dump = PacketDumpText(packet, packetSize + kPacketTailBytes);
    if (blockRead) {
        throw BRXLogicCRCException("BRX CRC failed. Current read offset: " + std::to_string(readOffset) +
                                   ", offset size: " + std::to_string(ringSize) +
                                   ", packet read offset: " + std::to_string(workingOffset) +
                                   ", segment: " + std::to_string(workingSegment) +
                                   ", CRC^=" + std::to_string(requestedOffset) + "+" + std::to_string(packetSize) +
                                   ", total data read since last start: " + std::to_string(totalRead) +
                                   ", measured packet data dump (including status and CRC): " + dump +
                                   " (QueryPacketABSBlock)");
    }
    throw BRXLogicCRCException("BRX CRC failed (BRX _readAndParseContinuouslyOnePacket). Current read offset: " +
                                   std::to_string(readOffset) + ", offset size: " + std::to_string(ringSize) +
                                   ", packet read offset (CRC^=): " + std::to_string(workingOffset) +
                                   ", segment: " + std::to_string(workingSegment) +
                                   ", total data read since last start: " + std::to_string(totalRead) +
                                   ", measured packet data dump (including status and CRC): " + dump +
                                   " (_readAndParseContinuouslyOnePacket)",
                               kCodeStreamCrc);
}

// Tells by the byte count what came. A full packet is followed by status and CRC; fewer bytes, but
// at least 4, are taken as an answer frame; none means no data. A packet with a matching CRC is
// the normal return. An answer frame ends in an exception even when the stream stopped properly,
// which _readWithBuffer recognises by kRespReady.
void BrxDevice::_readAndParseContinuouslyOnePacket(BrxResponse& response)
{
    const uint32_t packetSize = configuration.packetSize;
    // A copy is advanced and the members follow once the CRC matches, so a damaged packet leaves
    // the position where the recovery must resume.
    BrxStreamPosition working{readOffset, segment};
    // Stays in place unless a good packet or an answer frame replaces it; _readWithBuffer treats
    // 0xFFFF as an error.
    response.responseCode = 0xFFFF;
    response.dataLength = static_cast<int32_t>(packetSize);
    const uint32_t n = ReadDataFromInterface(response.data, packetSize, readTimeoutMs);

    if (n == packetSize && n > 0) {
        // Advanced before the check because the CRC includes the wrapped offset after the packet:
        // in a ring of 1024 bytes, a packet of 32 at offset 992 is checked with offset 0.
        working = AdvanceOverPacket(working, configuration.packetSize, ringSize, segmentCount);
        uint8_t tail[kPacketTailBytes] = {};
        const uint32_t tailBytes = ReadDataFromInterface(tail, kPacketTailBytes, readTimeoutMs);
        response.status = tail[0];
        const uint16_t computed = PacketCrc(response.data, packetSize, tail[0], working.offset);
        AnalyzeStatus(tail[0], response.data, packetSize);
        const uint16_t received = static_cast<uint16_t>(tail[1] | (tail[2] << 8));
        // A packet cut short before its CRC is as damaged as one with a wrong CRC.
        if (tailBytes == kPacketTailBytes && received == computed) {
            response.responseCode = kRespDone;
            totalRead += packetSize;
            readOffset = working.offset;
            segment = working.segment;
            return;
        }
        RaiseStreamCrcFailure(response, tail[0], tail + 1, computed, working.offset, working.segment, false, 0);
    }

    if (n >= 4) {
        // Fewer bytes than a packet: the card has stopped streaming and this is its answer frame. Its length
        // must cover at least a minimal frame and no more than what came, before any field is read.
        const uint32_t length = response.data[0];
        if (length < kResponseOverheadBytes || length > n)
            throw BRXLogicException("BRX Received response length mismatch with first Byte. (ReceiveResponse)");
        if (Checksum8(response.data, length - 1) != response.data[length - 1])
            throw BRXLogicException("BRX Received response CC mismatch. (ReceiveResponse)");
        response.command = response.data[1] & 0x7F;
        response.responseCode = response.data[2];
        response.status = response.data[length - 2];
        // The raw frame stays in the data area and its byte count becomes the length. Being above
        // 0, it lets _readWithBuffer tell a stopped stream from a read without data.
        response.dataLength = static_cast<int32_t>(n);
        if (response.command == kCmdIdent && response.responseCode == kRespReady) {
            streaming = false;
            m_logger.information(
                "BRX Stream properly stopped during reading strem (_readAndParseContinuouslyOnePacket)");
        }
        AnalyzeStatus(static_cast<uint8_t>(response.status), response.data, n);
        throw BRXWarning("BRX stream properly stoped. (_readAndParseContinuouslyOnePacket)");
    }

    if (n == 0) {
        ResetResponse(response);
        response.status = kNoDataStatus;
        throw BRXWarning("BRX no data readed. (_readAndParseContinuouslyOnePacket)");
    }
    // Reached with 1 to 3 bytes, too few for an answer frame and not a full packet.
    throw BRXLogicException(
        "BRX readed more data then requested - packet size is smaller. (_readAndParseContinuouslyOnePacket)");
}

// Takes one complete record from the ring. The length byte counts itself: a record starting with 6
// is that byte and 5 more, and all 6 are copied. On false, only leading zeros have left the ring,
// so the call can be repeated after the next packet.
bool BrxDevice::ExtractRecord(BrxResponse& response, int expectedSecondByte)
{
    BRXExtBuffer& ring = RecordRing();
    // A length byte of 0 cannot start a record: taken as it stands it would yield the same empty record
    // on every call. Such bytes are dropped until a real length byte leads the ring again.
    bool skipped = false;
    while (ring.GetDataLength() > 0 && ring.previewB(0) == 0) {
        uint8_t zero = 0;
        ring.Read(&zero, 1);
        skipped = true;
    }
    if (skipped)
        m_logger.warning("BRX record length 0 in the stream, bytes skipped to the next record (ExtractRecord)");
    if (ring.GetDataLength() == 0)
        return false;
    const uint8_t length = ring.previewB(0);
    // Records may span packets: with packets of 32 bytes, a record of 70 has to wait at 32 and 64
    // bytes and is read at 96; the other 26 belong to what follows.
    if (!ring.CanRead(length)) {
        response.dataLength = 0;
        return false;
    }
    // The cast turns 128 to 255 into negative numbers, so these values, like 0, switch the check
    // off. A record that fails it stays in the ring.
    const int8_t expected = static_cast<int8_t>(expectedSecondByte);
    if (expected > 0 && (length < 2 || ring.previewB(1) != static_cast<uint8_t>(expected))) {
        response.dataLength = 0;
        return false;
    }
    response.dataLength = length;
    ring.Read(response.data, length);
    return true;
}

// True means a record is in the response, or an empty one when the stream has ended. False means
// the ring has no complete record with the expected second byte yet, and the caller tries again.
bool BrxDevice::_readWithBuffer(BrxResponse& response, int expectedSecondByte)
{
    BRXExtBuffer& ring = RecordRing();
    // One packet can hold several records; those already in the ring go out before the link is
    // read, which keeps their order.
    if (ExtractRecord(response, expectedSecondByte))
        return true;
    std::unique_ptr<Poco::Exception> pending;
    try {
        _readAndParseContinuouslyOnePacket(response);
    } catch (const BRXWarning& warning) {
        if (response.dataLength == 0) {
            pending.reset(new BRXWarning("BRX No data readed. See ineternal warning.", warning));
        } else if (response.responseCode == kRespReady) {
            ResetResponse(response);  // the stream ended: the caller gets an empty record
            return true;
        }
    } catch (const Poco::Exception& e) {
        // Passed on unwrapped: the BRXException made below would not carry the code, and
        // GetNextParsedData looks for it.
        if (oldFirmware && e.code() == kCodeInternalError)
            throw;
        if (response.dataLength != 0 && response.command == kCommandNoDataRecord && response.status == kNoDataStatus) {
            ring.getWritingPosition(response.data, static_cast<uint16_t>(response.dataLength));
            if (ExtractRecord(response, expectedSecondByte))
                return true;
        }
        pending.reset(new BRXException("BRX Answer from device exception. (_readWithBuffer)", e));
    }
    // A packet with a failed CRC ends here whatever its status, as its response code is still
    // 0xFFFF. Its exception leaves wrapped in a BRXException and so reaches the last handler of
    // GetNextParsedData, not the one for logic exceptions.
    if ((response.status & 0x0F) != 0 || response.responseCode == 0xFFFF) {
        if (pending)
            pending->rethrow();
        throw BRXLogicException("BRX answer from device with error. (_readWithBuffer)");
    }
    if (pending)
        pending->rethrow();
    // With the ring empty, a first byte equal to the packet size, such as 32 in a packet of 32,
    // means the packet is exactly one record and already in place.
    if (response.dataLength == response.data[0] && ring.GetDataLength() == 0)
        return true;
    ring.getWritingPosition(response.data, static_cast<uint16_t>(response.dataLength));
    return ExtractRecord(response, expectedSecondByte);
}

// Gets the link back in step after a failed read. A running stream is restarted at the last good
// position; otherwise the packet is fetched by block read and put into the ring. Failures worth
// another attempt replace attemptError; the others are thrown and end GetNextParsedData, which
// calls this outside its try block.
void BrxDevice::RecoverStream(BrxResponse& response, std::unique_ptr<Poco::Exception>& attemptError)
{
    const bool wasStreaming = streaming;
    // The order matters: stop the stream, drop what is still waiting, then talk to the card again.
    // Otherwise old packet bytes could be taken for its answer.
    StopDataContinuouslyOnlyWrite();
    streaming = false;
    FlushInterfaceInQue();
    WaitForCommunication(response, readTimeoutMs);
    response.responseCode = 0xFFFF;
    if (wasStreaming) {
        try {
            LogVAR(Poco::Message::PRIO_DEBUG);
            StartStreamContinuouslyFrom(response, readOffset, segment);
        } catch (const Poco::Exception& e) {
            throw BRXLogicException("BRX answer from device in recovery with error. (GetNextParsedData)", e);
        }
        return;
    }
    LogVAR(Poco::Message::PRIO_DEBUG);
    try {
        QueryPacketABSBlock(response, readOffset, segment);
    } catch (const BRXWarning& e) {
        // Nothing to read back yet: the next attempt asks again. The record holds no packet data.
        attemptError.reset(e.clone());
        return;
    } catch (const BRXLogicCRCException& e) {
        // The packet came back damaged: it must not reach the record ring; the next attempt asks again.
        attemptError.reset(e.clone());
        return;
    } catch (const Poco::Exception& e) {
        throw BRXLogicException("BRX answer from device in recovery with error. (GetNextParsedData)", e);
    }
    if ((response.status & 0x0F) != 0 || response.responseCode == 0xFFFF)
        throw BRXLogicException("BRX Device internal error! (GetNextParsedData)");
    // The position already stands behind this packet, so its data must enter the ring now or be
    // lost. Length 0 means it came in short: the position has not moved and the next attempt asks
    // for it again.
    if (response.dataLength > 0)
        RecordRing().getWritingPosition(response.data, static_cast<uint16_t>(response.dataLength));
}

// Repeats read and recovery until a record is complete, for at most kMaxStreamAttempts rounds. A
// packet that completes no record also uses up a round, after a pause of 50 ms.
void BrxDevice::GetNextParsedData(BrxResponse& response, int expectedSecondByte)
{
    RecordRing();
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<Poco::Exception> error;
        try {
            if (_readWithBuffer(response, expectedSecondByte))
                return;
            m_clock.SleepMs(kRecordPendingPauseMs);
        } catch (const BRXWarning& e) {
            // The caught object ends with its handler; the clone keeps the error and its type for
            // the recovery and a later rethrow.
            error.reset(e.clone());
        } catch (const Poco::LogicException& e) {
            error.reset(e.clone());
        } catch (const Poco::Exception& e) {
            if (oldFirmware && e.code() == kCodeInternalError)
                return;  // old firmware: the rejected packet stays in the record, without a recovery
            if (response.status == 1)
                throw;
            error.reset(e.clone());
        }
        if (error)
            RecoverStream(response, error);
        // The status is now what the recovery left in the response, and the error may be the one
        // RecoverStream put in place of the first.
        if (response.status == 1 && error)
            error->rethrow();
        // Comes before the limit check, since the block read in RecoverStream may just have
        // completed a record.
        if (attempt == kAttemptForLastExtract && ExtractRecord(response, expectedSecondByte))
            return;
        if (attempt >= kMaxStreamAttempts) {
            if (error)
                error->rethrow();
            throw BRXLogicException("BRX unknown answer from device. (GetNextParsedData)");
        }
    }
}

// Fetches one packet outside the stream: first the answer frame, then packet, status and CRC. The
// position and totalRead move on only when the CRC matches.
void BrxDevice::QueryPacketABSBlock(BrxResponse& response, uint16_t offset, uint8_t fromSegment)
{
    const uint8_t data[] = {static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>(offset >> 8), fromSegment, 1};
    RunCommand(kCmdBlockRead, data, sizeof(data), response);
    if (response.responseCode == kRespNotEnoughData)
        throw BRXWarning("BRX there is no enough data in device buffer. (QueryPacketABSBlock)");
    if (response.responseCode != kRespDone)
        throw BRXLogicException("BRX incorrect answer from device. (QueryPacketABSBlock)");

    const uint32_t packetSize = configuration.packetSize;
    response.dataLength = static_cast<int32_t>(packetSize);
    const uint32_t n = ReadDataFromInterface(response.data, packetSize, readTimeoutMs);
    // A packet cut short raises nothing here; length 0 tells the caller that there is no data to
    // store.
    if (n < packetSize || packetSize == 0) {
        response.dataLength = 0;
        return;
    }
    // This wrapped position is for the next request, not for the CRC: in a ring of 1024 bytes, a
    // packet of 32 at offset 992 leads to offset 0 of the next segment, while its CRC is checked
    // with 1024.
    const BrxStreamPosition working =
        AdvanceOverPacket(BrxStreamPosition{offset, fromSegment}, configuration.packetSize, ringSize, segmentCount);
    uint8_t tail[kPacketTailBytes] = {};
    const uint32_t tailBytes = ReadDataFromInterface(tail, kPacketTailBytes, readTimeoutMs);
    response.status = tail[0];
    // A block read's CRC is XORed with the offset after the packet without wrap-around.
    const uint16_t unwrappedOffset = static_cast<uint16_t>(offset + packetSize);
    const uint16_t computed = PacketCrc(response.data, packetSize, tail[0], unwrappedOffset);
    AnalyzeStatus(tail[0], response.data, packetSize);
    const uint16_t received = static_cast<uint16_t>(tail[1] | (tail[2] << 8));
    if (tailBytes == kPacketTailBytes && received == computed) {
        totalRead += packetSize;
        readOffset = working.offset;
        segment = working.segment;
        return;
    }
    RaiseStreamCrcFailure(response, tail[0], tail + 1, computed, working.offset, working.segment, true, offset);
}

}  // namespace BRX
