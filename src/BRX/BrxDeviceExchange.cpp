// The command exchange with the card: framing and sending a request, reading and checking a response,
// the status analysis, the bounded retry, waking the card with pokes, draining stale input, and the reset
// with its wait for the card to come back.
#include "BRX/BrxDevice.h"

#include "BRX/BrxExceptions.h"
#include "BRX/BrxFrame.h"
#include "BRX/BrxStatus.h"

#include <cstring>

namespace BRX {

namespace {

const uint32_t kPokeReadTimeoutMs = 50;
const int64_t kPokeIntervalMs = 50;
const uint32_t kResetPokeReadTimeoutMs = 100;
const int64_t kResetPokeIntervalMs = 100;
const int64_t kAfterResetAnswerMs = 200;
const int64_t kUdpSettleMs = 2000;
const int64_t kDrainIntervalMs = 10;
const uint32_t kDrainReadTimeoutMs = 1;
const uint32_t kDropBytes = kRecordDataBytes;
// Exception codes by which SendCommandAndReadResponse picks its recovery. They share one switch
// with kRespError, so the three values must differ.
const int kCodeShortAnswer = 0xFFFF;
const int kCodeCardReadError = 0xFFFD;

}  // namespace

// Builds the frame in lastRequest and keeps it there, since AnalyzeStatus dumps it when the card's
// answer reports an error.
void BrxDevice::SendCommand(const BrxRequest& request)
{
    // The length byte carries at most 255: a longer frame would go out with a wrong length and corrupt the
    // exchange, so it is refused before anything is written.
    if (!RequestFits(request.dataLength))
        throw BRXCommException("BRX Send command - data is to big for sending. (SendCommand)");
    const uint32_t length = EncodeRequestFrame(request, lastRequest);
    try {
        WriteDataToInterface(lastRequest, length);
        lastRequestLength = length;
    } catch (const Poco::Exception& e) {
        // With the length back at 0, AnalyzeStatus skips the dump of a request that did not go out
        // properly.
        std::memset(lastRequest, 0, sizeof(lastRequest));
        lastRequestLength = 0;
        throw BRXCommException("BRX Send command to Device failed. (SendCommand)", e);
    }
}

// Reads one frame in two steps: its first byte gives the whole length, that byte included, so a
// first byte of 8 asks for 7 more. The frame is decoded only after its checksum matches; until
// then only responseCode has been touched.
void BrxDevice::ReceiveResponse(BrxResponse& response)
{
    response.responseCode = kRespError;  // a failed read leaves ERR in the record
    uint8_t frame[kMaxFrameBytes];
    uint32_t count = 0;
    try {
        count = ReadDataFromInterface(frame, 1, readTimeoutMs);
    } catch (const Poco::Exception& e) {
        throw BRXReadException(
            "BRX Receive response failed in ReadDataFromInterface - reading first B of the pcaket.. (ReceiveResponse)", e);
    }
    // Must come before length - 1 is formed: a length of 0 would wrap the unsigned count to a huge
    // read.
    if (count == 0 || frame[0] < kResponseOverheadBytes)
        throw BRXLogicException("BRX Response length too small. (ReceiveResponse)", kCodeShortAnswer);
    const uint32_t length = frame[0];
    try {
        count = ReadDataFromInterface(frame + 1, length - 1, readTimeoutMs);
    } catch (const Poco::Exception& e) {
        throw BRXReadException(
            "BRX Receive response failed in ReadDataFromInterface - reading rest of the packet. (ReceiveResponse)", e);
    }
    if (count < length - 1)
        throw BRXReadException("BRX Response length too small. (ReceiveResponse)");
    if (!FrameChecksumMatches(frame, length))
        throw BRXLogicCRCException("BRX Received response CRC mismatch. (ReceiveResponse)");
    // Decoding precedes the status check, so the caller's record is filled even when AnalyzeStatus
    // throws.
    DecodeResponseFrame(frame, length, response);
    AnalyzeStatus(static_cast<uint8_t>(response.status), frame, length);
    if (response.responseCode == kRespError)
        throw BRXLogicException("BRX Received ERR response code. (ReceiveResponse)", kRespError);
}

// Pokes a streaming card until it answers, so that the register queries AnalyzeStatus makes next
// do not read stream packets as their replies. The poke answers pass through ReceiveResponse and
// AnalyzeStatus and may lead back here; the flag ends that recursion.
void BrxDevice::StopStreamForStatus()
{
    if (!streaming || stoppingStreamForStatus)
        return;
    stoppingStreamForStatus = true;
    try {
        BrxResponse scratch;
        WaitForCommunication(scratch, readTimeoutMs);
    } catch (...) {
        // Cleared on failure as well, or later errors during a stream would skip the stop.
        stoppingStreamForStatus = false;
        throw;
    }
    stoppingStreamForStatus = false;
}

// Turns an error status into log entries and an exception. Where the last request is dumped, that
// comes first, because the register queries go through SendCommand and overwrite lastRequest.
void BrxDevice::AnalyzeStatus(uint8_t status, const uint8_t* dump, uint32_t dumpLength)
{
    using P = Poco::Message::Priority;
    switch (ClassifyStatus(status)) {
    case BrxStatusKind::InternalError:
        if (lastRequestLength > 0)
            Dump("BRX Internal error, last sended:", lastRequest, lastRequestLength, P::PRIO_CRITICAL);
        StopStreamForStatus();
        Dump("BRX Internal Error, dumped response:", dump, dumpLength, P::PRIO_CRITICAL);
        LogStatus(P::PRIO_CRITICAL);
        throw BRXException("BRX Internal error", 4);
    case BrxStatusKind::ReadError:
        if (lastRequestLength > 0)
            Dump("BRX read error, last sended:", lastRequest, lastRequestLength, P::PRIO_NOTICE);
        StopStreamForStatus();
        Dump("BRX read error, dumped response:", dump, dumpLength, P::PRIO_NOTICE);
        LogStatus(P::PRIO_NOTICE);
        LogErrorCode(P::PRIO_NOTICE);
        LogSeek(P::PRIO_NOTICE);
        LogVAR(P::PRIO_NOTICE);
        // This code makes SendCommandAndReadResponse send the request again.
        throw BRXLogicException("BRX not readed CMD corectly", kCodeCardReadError);
    case BrxStatusKind::CommandError:
        if (lastRequestLength > 0)
            Dump("BRX CMD error, last sended:", lastRequest, lastRequestLength, P::PRIO_ERROR);
        StopStreamForStatus();
        Dump("BRX CMD error, dumped response:", dump, dumpLength, P::PRIO_ERROR);
        LogStatus(P::PRIO_ERROR);
        LogErrorCode(P::PRIO_ERROR);
        LogSeek(P::PRIO_ERROR);
        LogVAR(P::PRIO_NOTICE);
        throw BRXException("BRX - probably bad CMD code in BRX driver or in BRX card!", 1);
    case BrxStatusKind::BufferFull:
        StopStreamForStatus();
        Dump("BRX full buffer, dumped response:", dump, dumpLength, P::PRIO_ERROR);
        LogStatus(P::PRIO_ERROR);
        LogSeek(P::PRIO_ERROR);
        LogVAR(P::PRIO_NOTICE);
        throw BRXException("BRX - Buffer is FULL!", 0x20);
    case BrxStatusKind::NoError:
        break;
    }
}

// Makes at most kMaxExchanges attempts; send decides whether the next one repeats the request or
// only reads on. When the attempts run out, the error of the last one is thrown.
void BrxDevice::SendCommandAndReadResponse(const BrxRequest& request, BrxResponse& response)
{
    bool send = true;
    std::unique_ptr<Poco::Exception> lastError;
    for (int exchange = 0; exchange < kMaxExchanges; ++exchange) {
        try {
            if (send)
                SendCommand(request);
            ReceiveResponse(response);
            // The answer is expected to carry the command without its top bit: a request 0x85 is
            // matched by 0x05.
            if (response.command == (request.command & 0x7F))
                return;
            // An answer to an earlier request: read on, the answer to this one may follow.
            lastError.reset(new BRXLogicException(
                "BRX Code of response not match the code of call! (SendCommandAndReadResponse)", request.command));
            // The request may still be answered; sending it again could bring a second answer that
            // a later command would then read.
            send = false;
        } catch (const BRXLogicCRCException& e) {
            lastError.reset(e.clone());
            send = true;
        } catch (const BRXReadException&) {
            throw;
        } catch (const BRXLogicException& e) {
            lastError.reset(e.clone());
            m_logger.information(
                "BRX Recovery afer exception during reading response to command (SendCommandAndReadResponse)");
            // A short answer is read past without resending, a request the card could not read is
            // repeated, and an ERR answer goes to the caller. Other codes first wait for the card
            // to answer pokes, with a share of the read timeout: 3000 ms split over 3 exchanges
            // would give 1000 ms.
            switch (e.code()) {
            case kCodeShortAnswer: send = false; break;
            case kCodeCardReadError: send = true; break;
            case kRespError: throw;
            default: {
                BrxResponse scratch;
                WaitForCommunication(scratch, readTimeoutMs / kMaxExchanges);
                send = true;
                break;
            }
            }
        }
    }
    // Each pass that neither returns nor throws has stored an error, so lastError is set here as
    // long as kMaxExchanges is at least 1.
    lastError->rethrow();
}

// The poke is a bare byte without a frame and bypasses SendCommand, so lastRequest still holds the
// last real command.
void BrxDevice::Poke()
{
    const uint8_t poke = kPokeByte;
    WriteDataToInterface(&poke, 1);
}

// Pokes until the card answers Ready or Done, then drains what surplus pokes have left in the
// input. The short read timeout is undone on each way out of the loop. A failed write ends the
// wait at once, while a failed read just leads to the next poke.
void BrxDevice::WaitForCommunication(BrxResponse& response, uint32_t timeLimitMs)
{
    uint32_t savedTimeoutMs = 0;
    GetTimeout(savedTimeoutMs);
    SetTimeout(kPokeReadTimeoutMs);
    const int64_t startMs = m_clock.NowMs();
    if (streaming)
        m_logger.information("BRX Stream stopping by the IDENT (WaitForCommunication)");
    for (;;) {
        try {
            Poke();
        } catch (...) {
            SetTimeout(savedTimeoutMs);
            throw;
        }
        try {
            ReceiveResponse(response);
            if (response.responseCode == kRespReady || response.responseCode == kRespDone)
                break;
        } catch (const Poco::Exception&) {
            // Whatever came instead of the answer (nothing, a packet, a card error) only means: poke again.
        } catch (...) {
            SetTimeout(savedTimeoutMs);
            throw BRXCommException("BRX error while waiting for response. (WaitForCommunication)");
        }
        // Checked after an attempt, so even a limit of 0 pokes the card once.
        if (m_clock.NowMs() - startMs > static_cast<int64_t>(timeLimitMs)) {
            SetTimeout(savedTimeoutMs);
            throw BRXTimeoutException("BRX Timeout while waiting for instrument response. (WaitForCommunication)");
        }
        m_clock.SleepMs(kPokeIntervalMs);
    }
    SetTimeout(savedTimeoutMs);
    // The pause stands before the flush so that datagrams arriving during it are dropped too.
    if (interfaceNumber == kInterfaceUdp)
        m_clock.SleepMs(kUdpSettleMs);
    FlushInterfaceInQue();
}

// Reads and discards one batch, capped at the size of junk whatever the caller asks for.
void BrxDevice::DropWaitingInput(uint32_t maxBytes)
{
    uint8_t junk[kDropBytes];
    Link().ReadData(junk, maxBytes < kDropBytes ? maxBytes : kDropBytes);
}

// Drains in two stages: first while the link reports queued bytes, then by reading until no byte
// comes, which also catches input the queue size did not show. The result counts just the first
// stage. Both measure from the same startMs, so time spent in the first shortens the second.
uint32_t BrxDevice::FlushInterfaceInQue()
{
    m_logger.information("BRX Flusing interface read buffer!");
    const int64_t startMs = m_clock.NowMs();
    uint32_t dropped = 0;
    for (uint32_t waiting = ReadInQueSize(); waiting != 0; waiting = ReadInQueSize()) {
        dropped += waiting;
        Link().FlushIn();
        if (m_clock.NowMs() - startMs > static_cast<int64_t>(readTimeoutMs))
            throw BRXTimeoutException("BRX Timeout while waiting for flush inque data. (FlushInterfaceInQue)");
        m_clock.SleepMs(kDrainIntervalMs);
    }
    uint32_t savedTimeoutMs = 0;
    GetTimeout(savedTimeoutMs);
    SetTimeout(kPokeReadTimeoutMs);
    uint8_t byte = 0;
    try {
        // One byte probes for input; if it comes, a batch behind it is dropped before the next
        // probe.
        while (ReadDataFromInterface(&byte, 1, kDrainReadTimeoutMs) == 1) {
            DropWaitingInput(kDropBytes);
            if (m_clock.NowMs() - startMs > static_cast<int64_t>(savedTimeoutMs)) {
                SetTimeout(savedTimeoutMs);
                throw BRXTimeoutException(
                    "BRX Timeout while waiting for flushing instrument inQue. (FlushInterfaceInQue)");
            }
            m_clock.SleepMs(kDrainIntervalMs);
        }
    } catch (const BRXTimeoutException&) {
        throw;
    } catch (...) {
        SetTimeout(savedTimeoutMs);
        throw;
    }
    SetTimeout(savedTimeoutMs);
    return dropped;
}

// Resets the card, then pokes until it answers Ready; unlike in WaitForCommunication, Done is not
// enough. Poco timeouts and logic errors mean another try, other exceptions end the wait.
void BrxDevice::ResetDeviceWaiting(BrxResponse& response, uint32_t timeLimitMs)
{
    ResetDevice(response);
    const int64_t startMs = m_clock.NowMs();
    uint32_t savedTimeoutMs = 0;
    GetTimeout(savedTimeoutMs);
    SetTimeout(kResetPokeReadTimeoutMs);
    for (;;) {
        try {
            Poke();
            ReceiveResponse(response);
            if (response.responseCode == kRespReady) {
                // Earlier pokes may be answered late; the pause lets those answers arrive and be
                // dropped, so that the next command does not read them as its own.
                m_clock.SleepMs(kAfterResetAnswerMs);
                if (Link().ReadInQueSize() > 0)
                    DropWaitingInput(kDropBytes);
                SetTimeout(savedTimeoutMs);
                return;
            }
        } catch (const Poco::TimeoutException&) {
            // still restarting
        } catch (const Poco::LogicException&) {
            // still restarting: no answer, a short or damaged one
        } catch (...) {
            SetTimeout(savedTimeoutMs);
            throw;
        }
        // Tested only after an unsuccessful attempt, so a Ready that arrives past the limit still
        // counts.
        if (m_clock.NowMs() - startMs > static_cast<int64_t>(timeLimitMs)) {
            SetTimeout(savedTimeoutMs);
            throw BRXTimeoutException("BRX device response after reset timeout. (ResetDeviceWaiting)");
        }
        m_clock.SleepMs(kResetPokeIntervalMs);
    }
}

// Queries one register for the log. It reads the raw frame instead of calling ReceiveResponse, so
// an error status in the answer cannot lead back into AnalyzeStatus. Poco exceptions are logged
// and not passed on, which lets AnalyzeStatus go on to throw its own error.
void BrxDevice::LogRegister(int32_t command, Poco::Message::Priority p, const char* dumpText,
                            uint32_t minimumRestBytes, const char* failureText)
{
    // With priority p switched off nothing is sent to the card, and lastErrorCode keeps its old
    // value.
    if (!m_logger.is(p))
        return;
    try {
        const BrxRequest request{command, 0, nullptr};
        SendCommand(request);
        uint8_t frame[kMaxFrameBytes];
        if (ReadDataFromInterface(frame, 1, readTimeoutMs) != 1 || frame[0] < kResponseOverheadBytes)
            return;
        // The length byte is already in frame[0] and not part of rest, hence rest + 1 bytes in the
        // dump.
        const uint32_t rest = ReadDataFromInterface(frame + 1, frame[0] - 1u, readTimeoutMs);
        // Only the bytes that came are dumped: a short answer must not show stale buffer contents.
        if (rest >= minimumRestBytes)
            Dump(dumpText, frame, rest + 1, p);
        // The error code's two bytes follow the length, command and response code bytes.
        if (command == kCmdGetErrorCode && rest >= minimumRestBytes)
            lastErrorCode = frame[3] | (frame[4] << 8);
    } catch (const Poco::Exception& e) {
        m_logger.critical(failureText);
        m_logger.critical(e.displayText());
    }
}

void BrxDevice::LogErrorCode(Poco::Message::Priority p)
{
    // At least 5 bytes after the length byte ensure that frame[3] and frame[4] came; 0x34 and 0x12
    // there give the code 0x1234.
    LogRegister(kCmdGetErrorCode, p, "BRX Get ErrorCode:", 5, "Reading error code (GET_ERR_CODE in LogErrorCode) failed!");
}

// Hands a code out once: a second call gives 0 until LogErrorCode has stored another.
int32_t BrxDevice::TakeLastErrorCode()
{
    const int32_t code = lastErrorCode;
    lastErrorCode = 0;
    return code;
}

void BrxDevice::LogVAR(Poco::Message::Priority p)
{
    LogRegister(kCmdGetVar, p, "BRX GET_VAR:", 1, "Reading VAR (GET_VAR in LogVAR) failed!");
}

void BrxDevice::LogSeek(Poco::Message::Priority p)
{
    LogRegister(kCmdGetSeek, p, "BRX Get Seek:", 1, "Reading Seek (GET_SEEK in LogSeek) failed!");
}

void BrxDevice::LogStatus(Poco::Message::Priority p)
{
    // One byte after the length is enough here, as the answer is only dumped and no field is
    // picked out of it.
    LogRegister(kCmdGetStatus, p, "BRX Get Status:", 1, "Reading status (GET_STATUS in LogStatus) failed!");
}

}  // namespace BRX
