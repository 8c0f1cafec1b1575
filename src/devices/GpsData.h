// One GPS sample as the GPS thread stores it in the receiver's ring buffer: 29 bytes held inside the
// record, little-endian, packed:
//    0  u8   fix quality (GPGGA)
//    1  u32  sample counter: the low 32 bits of the thread's sample count when the record was made
//    5  i64  latitude x 10^7 in the NMEA form ddmm.mmmm, negative for south
//   13  i64  longitude x 10^7 in the NMEA form dddmm.mmmm, negative for west
//   21  i64  altitude x 10^7, metres
#pragma once

#include "core/DataVector.h"

#include <cstdint>

class CGpsData : public CDataVector {
public:
    static constexpr int kPayloadBytes = 29;
    static constexpr int kQualityOffset = 0;
    static constexpr int kCounterOffset = 1;
    static constexpr int kLatitudeOffset = 5;
    static constexpr int kLongitudeOffset = 13;
    static constexpr int kAltitudeOffset = 21;

    CGpsData();
    CGpsData(const CGpsData&) = delete;
    CGpsData& operator=(const CGpsData&) = delete;

    // Clears the payload; the absolute index and the key stay.
    void Reset() override;

    uint8_t GetQuality() const { return m_payload[kQualityOffset]; }
    uint32_t GetCounter() const;
    int64_t GetLatitude() const { return ReadInt64(kLatitudeOffset); }
    int64_t GetLongitude() const { return ReadInt64(kLongitudeOffset); }
    int64_t GetAltitude() const { return ReadInt64(kAltitudeOffset); }

private:
    int64_t ReadInt64(int offset) const;

    uint8_t m_payload[kPayloadBytes];
};
