// The card's commands: each runs one command exchange into the caller's record and judges the response
// code; the configuration read and write, the periphery messages and the firmware generation.
#include "BRX/BrxDevice.h"

#include "BRX/BrxExceptions.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace BRX {

namespace {

const uint8_t kSwitchEeprom = 0xFF;
const uint8_t kSwitchMotorSoftStart = 0x40;
const uint8_t kSwitchMotorOn = 0x10;
const uint8_t kSwitchMotorOff = 0x08;
const int64_t kSoftStartPauseMs = 100;
const int64_t kConfigurationPauseMs = 50;
// One byte less than the 25-byte record that ConfigureDevice sends, so an answer without the last
// byte is still accepted.
const uint32_t kMinConfigurationAnswerBytes = 24;
const uint32_t kMaxMuxChannelsChecked = 260;
// Passed as the baud rate, this value is still sent in the record but makes ConfigureDevice keep
// the link open at its present rate.
const uint32_t kNoBaudChange = 0xFFFFFFFFu;
// The largest periphery message a frame can carry: 255 - 3 (frame) - 2 (0x00 and the length byte).
const uint32_t kMaxPeripheryMessageBytes = kMaxFrameBytes - kRequestOverheadBytes - 2;
// A schema message is FE 00, four counts and the channel list.
const uint32_t kMuxSchemaHeaderBytes = 6;

// Keeps empty pieces and returns at least one part: "a__b" split at '_' gives "a", "" and "b", and
// an empty text gives one empty part. Callers can therefore rely on positions but must check the
// count.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

}  // namespace

// Runs the exchange without judging the response code; commands that depend on a certain code call
// ExpectResponseCode afterwards. The data has to stay valid until the call returns, which is why
// callers can pass local arrays.
void BrxDevice::RunCommand(int32_t command, const uint8_t* data, uint32_t dataLength, BrxResponse& response)
{
    const BrxRequest request{command, dataLength, data};
    SendCommandAndReadResponse(request, response);
}

// The flag picks the exception type, which matters to callers: the wrappers in this file that add
// their own message catch BRXLogicException. The response stays filled either way, so the caller
// can still inspect it.
void BrxDevice::ExpectResponseCode(const BrxResponse& response, int32_t expected, const char* message, bool warning)
{
    if (response.responseCode == expected)
        return;
    if (warning)
        throw BRXWarning(message);
    throw BRXLogicException(message);
}

void BrxDevice::QueryStatus(BrxResponse& response)
{
    RunCommand(kCmdGetStatus, nullptr, 0, response);
    ExpectResponseCode(response, kRespData, "BRX no correct response code from instrument. (QueryStatus)", true);
}

uint8_t BrxDevice::QueryControlRegister(BrxResponse& response)
{
    QueryStatus(response);
    // The register is data byte 1: an answer with fewer than two data bytes does not carry it.
    if (response.dataLength < 2)
        throw BRXLogicException("BRX Control register not properly readed. (QueryControlRegister)");
    return response.data[1];
}

void BrxDevice::QueryBufferParameteres(BrxResponse& response, uint16_t& ringSizeBytes, uint8_t& segments)
{
    RunCommand(kCmdGetBufferParameters, nullptr, 0, response);
    ExpectResponseCode(response, kRespData, "BRX no correct response code from instrument. (QueryBufferParameteres)",
                       false);
    // The size comes low byte first: 00 80 04 gives a ring of 0x8000 = 32768 bytes and 4 segments.
    // A shorter answer is not an error; the caller then receives the values stored earlier.
    if (response.dataLength >= 3) {
        ringSize = static_cast<uint16_t>(response.data[0] | (response.data[1] << 8));
        segmentCount = response.data[2];
    }
    ringSizeBytes = ringSize;
    segments = segmentCount;
}

void BrxDevice::QueryIdentification(BrxResponse& response, uint8_t which)
{
    RunCommand(kCmdGetIdentification, &which, 1, response);
    ExpectResponseCode(response, kRespData, "BRX no correct response code from instrument. (QueryIdentification)", true);
}

void BrxDevice::ClearBuffer(BrxResponse& response)
{
    RunCommand(kCmdClearBuffer, nullptr, 0, response);
    ExpectResponseCode(response, kRespDone, "BRX no correct response code from instrument. (ClearBuffer)", true);
}

void BrxDevice::ResetDevice(BrxResponse& response)
{
    RunCommand(kCmdReset, nullptr, 0, response);
    ExpectResponseCode(response, kRespDone, "BRX no correct response code from instrument. (ResetDevice)", true);
}

// Wraps the message as 0x00, a length byte of n + 1, then the message itself: the two bytes FC 0F
// travel as 00 03 FC 0F. At the limit of 250 bytes the data is 252 bytes and the frame exactly
// 255. The response code is not checked; failure is read from two flags instead.
void BrxDevice::MessageToPeriphery(BrxResponse& response, const uint8_t* message, uint32_t n)
{
    if (n > kMaxPeripheryMessageBytes)
        throw BRXInvalidArgumentException("BRX periphery message is too long for one frame. (MessageToPeriphery)");
    uint8_t data[kMaxFrameBytes];
    data[0] = 0x00;
    data[1] = static_cast<uint8_t>(n + 1);
    if (n > 0)
        std::memcpy(data + 2, message, n);
    RunCommand(kCmdPeriphery, data, n + 2, response);
    // Bit 0 of the first data byte and bit 0 of the response status are separate error flags. An
    // answer without data skips the first test, so the status is tested as well.
    if (response.dataLength >= 1 && (response.data[0] & 0x01) != 0)
        throw BRXLogicException("BRX peripherie register error. (MessageToPeriphery)");
    if ((response.status & 0x01) != 0)
        throw BRXLogicException("BRX status register error. (MessageToPeriphery)");
}

void BrxDevice::ConfigureMUX(BrxResponse& response)
{
    static const uint8_t kMessage[] = {0xFD, 0x00, 0x00, 0x01, 0x01};
    // The wrapper names the failing operation and keeps the original exception nested inside, so
    // the log shows both the command and the cause.
    try {
        MessageToPeriphery(response, kMessage, sizeof(kMessage));
    } catch (const BRXLogicException& e) {
        throw BRXLogicException("BRX Message to peripherie failed. (ConfigureMUX)", e);
    }
}

// Sends the four counts followed by one flat channel list, so channels must hold as many entries
// as the counts add up to, and is not read when they are all 0. Counts of 8, 2, 4 and 4 give 18
// channels and a message of 6 + 18 = 24 bytes.
void BrxDevice::ConfigureMUXSchema(BrxResponse& response, uint8_t adCount, uint8_t ircCount, uint8_t diCount,
                                   uint8_t doCount, const uint8_t* channels)
{
    // Summed in 32 bits, since four byte counts can reach 1020 and would wrap in a byte.
    const uint32_t channelCount = static_cast<uint32_t>(adCount) + ircCount + diCount + doCount;
    // Beyond 244 entries the message no longer fits a frame; such lists are refused like those above the
    // card's own limit, before anything is sent.
    if (channelCount > kMaxMuxChannelsChecked || channelCount + kMuxSchemaHeaderBytes > kMaxPeripheryMessageBytes)
        throw BRXInvalidArgumentException("BRX Counf of channel is greater then meximum. (ConfigureMUXSchema)");
    uint8_t message[kMaxFrameBytes];
    message[0] = 0xFE;
    message[1] = 0x00;
    message[2] = adCount;
    message[3] = ircCount;
    message[4] = diCount;
    message[5] = doCount;
    if (channelCount > 0)
        std::memcpy(message + kMuxSchemaHeaderBytes, channels, channelCount);
    try {
        MessageToPeriphery(response, message, channelCount + kMuxSchemaHeaderBytes);
    } catch (const BRXLogicException& e) {
        throw BRXLogicException("BRX Message to peripherie failed. (ConfigureMUXSchema)", e);
    }
}

void BrxDevice::ResetIRC(BrxResponse& response)
{
    static const uint8_t kMessage[] = {0xFC, 0x0F};
    try {
        MessageToPeriphery(response, kMessage, sizeof(kMessage));
    } catch (const BRXLogicException& e) {
        throw BRXLogicException("BRX Message to peripherie failed. (ResetIRC)", e);
    }
}

void BrxDevice::ConfigureWorkWitEeprom(BrxResponse& response)
{
    const uint8_t data[] = {kSwitchEeprom, 0x00, 0x00};
    RunCommand(kCmdControlSwitch, data, sizeof(data), response);
    ExpectResponseCode(response, kRespDone, "BRX no correct response code from instrument. (ConfigureWorkWitEeprom)",
                       true);
}

// Blocks the calling thread for 100 ms after the command went through; a failed exchange skips the
// pause. The response code is not judged, so a caller that needs it must look into the response.
void BrxDevice::XSW(BrxResponse& response)
{
    const uint8_t data[] = {kSwitchMotorSoftStart, 0x00, 0x00};
    try {
        RunCommand(kCmdControlSwitch, data, sizeof(data), response);
        m_clock.SleepMs(kSoftStartPauseMs);
    } catch (const BRXLogicException& e) {
        throw BRXLogicException("BRX motor not soft. started. (XSW)", e);
    }
}

void BrxDevice::XMOT(BrxResponse& response, bool on)
{
    const uint8_t data[] = {on ? kSwitchMotorOn : kSwitchMotorOff, 0x00, 0x00};
    try {
        RunCommand(kCmdControlSwitch, data, sizeof(data), response);
    } catch (const BRXLogicException& e) {
        throw BRXLogicException("XMOT not configured. (XMOT)", e);
    }
}

// Refreshes the driver's stored configuration from the card. The response code and length are
// checked before decoding, so an answer refused here leaves the previous configuration in place.
void BrxDevice::QueryDeviceConfiguration(BrxResponse& response)
{
    RunCommand(kCmdGetConfiguration, nullptr, 0, response);
    ExpectResponseCode(response, kRespData, "BRX no correct response code from instrument. (QueryDeviceConfiguration)",
                       false);
    if (response.dataLength < static_cast<int32_t>(kMinConfigurationAnswerBytes))
        throw BRXLogicException(
            "BRX Unknown device configuration - data length is out of range. (QueryDeviceConfiguration)");
    configuration.Decode(response.data, static_cast<uint32_t>(response.dataLength));
}

// Reads the configuration afresh from the card, then copies the fields out, so the stored
// configuration is renewed as a side effect. The outputs stay unwritten when the query throws, and
// peripheralCmd must have room for the whole stored command array.
void BrxDevice::QueryDeviceConfigurationParsed(uint8_t& packetSize, uint16_t& samplingFreq,
                                               uint8_t& samplingFreqMult, uint16_t& samplingLen,
                                               uint8_t& samplingLenDiv, uint8_t& warningLowVolt,
                                               uint8_t& powerOffLowVolt, uint8_t* peripheralCmd,
                                               uint32_t& comPortType, uint32_t& baud)
{
    BrxResponse response;
    QueryDeviceConfiguration(response);
    packetSize = configuration.packetSize;
    samplingFreq = configuration.samplingFreq;
    samplingFreqMult = configuration.samplingFreqMult;
    samplingLen = configuration.samplingLen;
    samplingLenDiv = configuration.samplingLenDiv;
    warningLowVolt = configuration.warningLowVolt;
    powerOffLowVolt = configuration.powerOffLowVolt;
    std::memcpy(peripheralCmd, configuration.peripheralCmd, sizeof(configuration.peripheralCmd));
    comPortType = configuration.comPortType;
    baud = configuration.baudRate;
}

// Stores the settings, sends them as one record, reopens the link if the baud rate changes and
// finally reads the configuration back to confirm the packet size. On success the response holds
// the answer to that read, not the answer to the set command.
void BrxDevice::ConfigureDevice(BrxResponse& response, uint8_t packetSize, uint16_t samplingFreq,
                                uint8_t samplingFreqMult, uint16_t samplingLen, uint8_t samplingLenDiv,
                                uint8_t warningLowVolt, uint8_t powerOffLowVolt, const uint8_t* peripheralCmd,
                                uint32_t baud)
{
    // A card told to pack no data into its packets keeps its own size, and the stream would then be cut
    // at a size the driver does not know: refuse before anything is stored or sent.
    if (packetSize == 0)
        throw BRXInvalidArgumentException("BRX packet size 0 cannot be configured. (ConfigureDevice)");
    // Stored before the card has accepted them. If the exchange below throws, these values stay
    // until the next QueryDeviceConfiguration replaces them with the card's own.
    configuration.packetSize = packetSize;
    configuration.samplingFreq = samplingFreq;
    configuration.samplingFreqMult = samplingFreqMult;
    configuration.samplingLen = samplingLen;
    configuration.samplingLenDiv = samplingLenDiv;
    configuration.warningLowVolt = warningLowVolt;
    configuration.powerOffLowVolt = powerOffLowVolt;
    configuration.numOfPeripheralCmds = 1;

    // The periphery command, port type and baud rate go into this copy alone; the stored
    // configuration takes them over when it is read back from the card.
    BrxDeviceConfiguration record = configuration;
    std::memcpy(record.peripheralCmd, peripheralCmd, sizeof(record.peripheralCmd));
    record.comPortType = 0xFF;
    record.baudRate = baud;
    uint8_t bytes[kConfigurationBytes];
    record.Encode(bytes);
    RunCommand(kCmdSetConfiguration, bytes, sizeof(bytes), response);

    // The new rate is compared with the one the link was configured for, so an unchanged rate
    // causes no reconnect. Otherwise the link is closed and opened again at the new rate, without
    // asking for a card reset.
    if (baud != kNoBaudChange && baud != static_cast<uint32_t>(baudRate)) {
        CloseComm();
        m_clock.SleepMs(kConfigurationPauseMs);
        baudRate = static_cast<int>(baud);
        try {
            Initialize(false, false, interfaceNumber);
        } catch (const Poco::Exception&) {
            // tried once more below
        }
        // Tests opened rather than the caught exception: if the first attempt failed after the
        // handshake, the driver already counts as open and a second Initialize would only throw
        // its warning. A failure of this second attempt reaches the caller.
        if (!opened)
            Initialize(false, false, interfaceNumber);
    }

    m_clock.SleepMs(kConfigurationPauseMs);
    BrxResponse scratch;
    QueryDeviceConfiguration(scratch);
    // Only the packet size is compared, the value by which the stream is cut; the other settings
    // are taken over as the card reports them.
    if (configuration.packetSize != packetSize)
        throw BRXLogicException("BRX Configuration not properly stored. (ConfigureDevice)");
    response = scratch;
}

// Decides the firmware generation from the third '_' part of an identification text, split again
// at '-'. With a third part "V2-17" the major number is 2 and the minor 17, which counts as old;
// "V2-18" and "V3-1" do not. A text without this shape leaves oldFirmware as it was.
void BrxDevice::DetectFirmware()
{
    BrxResponse response;
    QueryIdentification(response, 2);
    if (response.dataLength <= 0)
        return;
    const std::string text(reinterpret_cast<const char*>(response.data), static_cast<size_t>(response.dataLength));
    const std::vector<std::string> parts = Split(text, '_');
    if (parts.size() < 3)
        return;
    const std::vector<std::string> pieces = Split(parts[2], '-');
    if (pieces.size() < 2)
        return;
    // The first character is skipped as a prefix, and the empty test keeps the pointer from
    // passing the end of the text. Where no digits follow, strtol gives 0, so an unreadable major
    // number counts as old firmware.
    const long major = pieces[0].empty() ? 0 : std::strtol(pieces[0].c_str() + 1, nullptr, 10);
    const long minor = std::strtol(pieces[1].c_str(), nullptr, 10);
    oldFirmware = major < 2 || (major == 2 && minor < 18);
}

}  // namespace BRX
