// One laser profile as a camera thread stores it in its camera's ring buffer: 3084 bytes held inside the
// record, little-endian, packed:
//      0  1536 x u16  range values of the profile, in the camera's order (channel prf)
//   3072  i64         the encoder mark that places the profile on the track (channel irc)
//   3080  u32         the profile's status word, the 13th mark word of the camera (channel stat)
#pragma once

#include "core/DataVector.h"

#include <cstdint>

class CVarnexData : public CDataVector {
public:
    static constexpr int kPayloadBytes = 3084;
    static constexpr int kRangeValueCount = 1536;
    static constexpr int kRangeOffset = 0;
    static constexpr int kRangeBytes = kRangeValueCount * 2;
    static constexpr int kMarkOffset = 3072;
    static constexpr int kStatusOffset = 3080;

    CVarnexData();
    CVarnexData(const CVarnexData&) = delete;
    CVarnexData& operator=(const CVarnexData&) = delete;

    // Clears the payload; the absolute index and the key stay.
    void Reset() override;

    uint16_t GetRangeValue(int i) const;
    int64_t GetMark() const;
    void SetMark(int64_t mark);
    uint32_t GetStatus() const;
    void SetStatus(uint32_t status);

private:
    uint8_t m_payload[kPayloadBytes];
};
