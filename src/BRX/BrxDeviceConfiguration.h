// The card's 25-byte configuration record: the answer of the configuration query and the data of the
// configuration write. Little-endian on the wire.
#pragma once

#include "BRX/BrxCodes.h"

#include <cstdint>

namespace BRX {

struct BrxDeviceConfiguration {
    uint16_t samplingFreq = 1;
    uint8_t samplingFreqMult = 0;
    uint16_t samplingLen = 0;
    uint8_t samplingLenDiv = 0;
    uint8_t packetSize = 0;  // data bytes of one stream packet
    uint8_t numOfPeripheralCmds = 0;
    uint8_t warningLowVolt = 0;
    uint8_t powerOffLowVolt = 0;
    uint8_t peripheralCmd[10] = {};
    uint32_t comPortType = 0;  // one byte on the wire
    uint32_t baudRate = 0;

    // Writes the 25 bytes of the record.
    void Encode(uint8_t* bytes) const;
    // Reads the record from 'length' bytes; bytes beyond 'length' (a 24-byte answer has no top byte of
    // the baud rate) count as 0.
    void Decode(const uint8_t* bytes, uint32_t length);
};

}  // namespace BRX
