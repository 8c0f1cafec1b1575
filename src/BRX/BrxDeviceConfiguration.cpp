/*
 * Converts the configuration record between its fields and the fixed byte layout used on the wire.
 * Encode and Decode mirror each other offset by offset, so a change to one needs the same change
 * in the other.
 */
#include "BRX/BrxDeviceConfiguration.h"

#include <algorithm>
#include <cstring>

namespace BRX {

namespace {

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

void BrxDeviceConfiguration::Encode(uint8_t* bytes) const
{
    PutU16(bytes + 0, samplingFreq);
    bytes[2] = samplingFreqMult;
    PutU16(bytes + 3, samplingLen);
    bytes[5] = samplingLenDiv;
    bytes[6] = packetSize;
    bytes[7] = numOfPeripheralCmds;
    bytes[8] = warningLowVolt;
    bytes[9] = powerOffLowVolt;
    std::memcpy(bytes + 10, peripheralCmd, sizeof(peripheralCmd));
    bytes[20] = static_cast<uint8_t>(comPortType & 0xFF);
    PutU16(bytes + 21, static_cast<uint16_t>(baudRate & 0xFFFF));
    PutU16(bytes + 23, static_cast<uint16_t>(baudRate >> 16));
}

void BrxDeviceConfiguration::Decode(const uint8_t* source, uint32_t length)
{
    // Works on a zeroed copy, so a short source leaves its missing fields at 0 and a long one is
    // cut at the record's size.
    uint8_t bytes[kConfigurationBytes] = {};
    std::memcpy(bytes, source, std::min<uint32_t>(length, kConfigurationBytes));
    samplingFreq = GetU16(bytes + 0);
    samplingFreqMult = bytes[2];
    samplingLen = GetU16(bytes + 3);
    samplingLenDiv = bytes[5];
    packetSize = bytes[6];
    numOfPeripheralCmds = bytes[7];
    warningLowVolt = bytes[8];
    powerOffLowVolt = bytes[9];
    std::memcpy(peripheralCmd, bytes + 10, sizeof(peripheralCmd));
    comPortType = bytes[20];
    // Low half first: 115200 is 0x1C200, so bytes 21 to 24 hold 00 C2 01 00.
    baudRate = static_cast<uint32_t>(GetU16(bytes + 21)) | (static_cast<uint32_t>(GetU16(bytes + 23)) << 16);
}

}  // namespace BRX
