// One sample of the trolley's measuring card as the card thread stores it in the card's ring buffer:
// sixteen analogue values, three encoder counts unwrapped to 64 bits and one byte of digital inputs,
// 57 bytes held inside the record itself. Little-endian, packed:
//    0  16 x u16  analogue values, at the offsets of the card's data layout
//   32  i64       encoder count lnr (card encoder channel 0, right wheel)
//   40  i64       encoder count lnl (card encoder channel 1, left wheel)
//   48  i64       encoder count GPSIndex (card encoder channel 12, GPS synchronisation pulses)
//   56  u8        digital inputs (LaserOffRight, LaserOffLeft, SamplingStop)
#pragma once

#include "BrxData.h"

#include <cstdint>

class CTVKBrxData : public CBrxData {
public:
    static constexpr int kPayloadBytes = 57;
    static constexpr int kAnalogueOffset = 0;
    static constexpr int kAnalogueCount = 16;
    static constexpr int kRightEncoderOffset = 32;
    static constexpr int kLeftEncoderOffset = 40;
    static constexpr int kGpsIndexOffset = 48;
    static constexpr int kDigitalInputOffset = 56;

    CTVKBrxData();
    CTVKBrxData(const CTVKBrxData&) = delete;
    CTVKBrxData& operator=(const CTVKBrxData&) = delete;

    // Clears the payload; the absolute index and the key stay.
    void Reset() override;

    uint16_t GetAnalogue(int slot) const;
    int64_t GetEncoder(int offset) const;
    uint8_t GetDigitalInputs() const { return m_payload[kDigitalInputOffset]; }

private:
    uint8_t m_payload[kPayloadBytes];
};
