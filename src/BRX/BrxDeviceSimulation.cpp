#include "BRX/BrxDeviceSimulation.h"

#include "BRX/BrxExceptions.h"

#include <Poco/Exception.h>

namespace BRX {

namespace {

const int64_t kResetAnswerPauseMs = 200;
const uint32_t kWaitDivisor = 10;
const uint32_t kMinReadWithHeader = 3;

}  // namespace

BrxDeviceSimulation::BrxDeviceSimulation(CClock& clock) : BrxDevice(clock)
{
}

BrxDeviceSimulation::~BrxDeviceSimulation() = default;

void BrxDeviceSimulation::SetDataConf(int32_t length, const std::string& fileName, bool withHeader)
{
    recordLength = length;
    ircHeader = withHeader;
    replayFile.reset();
    // Opened without blocking: a FIFO under the name is refused before it could hold the card thread, and a
    // file that is missing or cannot be read is named with the system's reason.
    try {
        replayFile = std::make_unique<CDataFileInputStream>(fileName);
    } catch (const Poco::Exception& e) {
        throw BRXLogicException("BRXSim cannot read the replay file: " + e.displayText());
    }
    endOfReplay = false;
}

uint32_t BrxDeviceSimulation::ReadDataFromInterface(void* buffer, uint32_t n, uint32_t /*timeoutMs*/)
{
    if (!replayFile)
        throw BRXLogicException("BRXSim No Simulation File Configured, use SetDataConf. (ReadDataFromInterface)");
    if (n == 0)
        return 0;
    if (ircHeader) {
        if (n < kMinReadWithHeader)
            throw BRXLogicException("BRXSim there is IRC header in data, but minimal reading length is to small.");
        const std::streamsize headerRead = ReadReplay(reinterpret_cast<char*>(headerBytes), sizeof(headerBytes));
        // No byte at all where an entry would start: the recording is over, as a card's stream ends.
        if (headerRead == 0 && replayFile->eof()) {
            endOfReplay = true;
            return 0;
        }
        if (headerRead < static_cast<std::streamsize>(sizeof(headerBytes)))
            throw BRXLogicException("BRXSim there is no IRC header in data.");
    }
    if (n >= kRecordDataBytes)
        throw BRXLogicException("BRXSim reading buffer is to small to read configured data length.");
    uint8_t* out = static_cast<uint8_t*>(buffer);
    out[0] = static_cast<uint8_t>(n & 0xFF);
    const std::streamsize recordRead = ReadReplay(reinterpret_cast<char*>(out + 1), n);
    if (!ircHeader && recordRead == 0 && replayFile->eof())
        endOfReplay = true;
    return static_cast<uint32_t>(recordRead);
}

std::streamsize BrxDeviceSimulation::ReadReplay(char* into, std::streamsize count)
{
    // A read that fails is no end of the recording: the card's stream would end early without a word.
    try {
        replayFile->read(into, count);
    } catch (const Poco::ReadFileException& e) {
        throw BRXLogicException("BRXSim cannot read the replay file: " + e.displayText());
    }
    return replayFile->gcount();
}

void BrxDeviceSimulation::WriteDataToInterface(const void* /*bytes*/, uint32_t /*n*/)
{
}

uint32_t BrxDeviceSimulation::ReadInQueSize()
{
    return 0;
}

void BrxDeviceSimulation::SetTimeout(uint32_t /*readTimeoutMs*/)
{
}

void BrxDeviceSimulation::GetTimeout(uint32_t& /*readTimeoutMs*/)
{
}

void BrxDeviceSimulation::WaitForCommunication(BrxResponse& response, uint32_t timeLimitMs)
{
    response.responseCode = kRespReady;
    Clock().SleepMs(timeLimitMs / kWaitDivisor);
}

uint32_t BrxDeviceSimulation::FlushInterfaceInQue()
{
    return 0;
}

void BrxDeviceSimulation::StartMeasurement(BrxResponse& response)
{
    ResetResponse(response);
    if (!replayFile)
        throw BRXLogicException("BRXSim No Simulation File Configured, use SetDataConf. (StartMeasurement)");
    replayFile->clear();
    replayFile->seekg(0, std::ios::beg);
    endOfReplay = false;
    response.responseCode = kRespDone;
}

void BrxDeviceSimulation::StopMeasurement(BrxResponse& response)
{
    ResetResponse(response);
    if (!replayFile)
        throw BRXLogicException("BRXSim No Simulation File Configured, call SetDataConf. (StopMeasurement)");
    replayFile->clear();
    response.responseCode = kRespDone;
}

void BrxDeviceSimulation::ResetDeviceWaiting(BrxResponse& response, uint32_t /*timeLimitMs*/)
{
    response.command = 0xFFFF;
    response.responseCode = kRespReady;
    response.status = 1;
    response.dataLength = 0;
    Clock().SleepMs(kResetAnswerPauseMs);
}

void BrxDeviceSimulation::GetNextParsedData(BrxResponse& response, int /*expectedSecondByte*/)
{
    response.responseCode = 0xFFFF;
    // An unconfigured replay is an error, also when no record length was given.
    if (!replayFile)
        throw BRXLogicException("BRXSim No Simulation File Configured, use SetDataConf. (ReadDataFromInterface)");
    if (recordLength > kMaxRecordLength)
        throw BRXLogicException("BRXSim configured record length does not fit the record. (GetNextParsedData)");
    if (recordLength > 0) {
        const uint32_t n = static_cast<uint32_t>(recordLength);
        response.dataLength = recordLength + 2;
        const uint32_t got = ReadDataFromInterface(response.data, n, 1);
        if (got == n) {
            response.responseCode = kRespDone;
            response.status = 0;
            return;
        }
    }
    ResetResponse(response);
    // The end of the recording ends the stream the way the card ends it: an empty record. An entry cut
    // short (or no record length) carries the no-data mark instead.
    if (!endOfReplay || recordLength <= 0)
        response.status = kNoDataStatus;
}

void BrxDeviceSimulation::Initialize(bool /*skipHandshake*/, bool /*reset*/, int /*interfaceNumber*/)
{
    MarkOpened(true);
}

}  // namespace BRX
