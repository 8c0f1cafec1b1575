// What the fake measuring card measures while it samples on its own: every value is a pure function of
// the sample number n (counted from the start of the measurement) and of the physical channel, so that a
// test can tell for every record the core stored which sample it was and whether its values are right.
//
// A sample is laid out as the multiplexer schema the core sent says (analogue values, encoder counters,
// digital inputs, digital outputs, in the schema's channel order); a card record is its length byte, the
// sample and one trailing byte.
#pragma once

#include <cstdint>
#include <vector>

struct FakeMuxSchema {
    uint8_t adCount = 0;
    uint8_t ircCount = 0;
    uint8_t diCount = 0;
    uint8_t doCount = 0;
    std::vector<uint8_t> channels;  // adCount + ircCount + diCount + doCount channel numbers

    int SampleBytes() const { return 2 * adCount + 2 * ircCount + diCount + doCount; }
    bool Known() const { return !channels.empty(); }
};

namespace fakecard {

constexpr uint8_t kRecordTrailer = 0xA5;

inline uint16_t AnalogueValue(uint8_t channel, uint64_t n)
{
    return static_cast<uint16_t>((n * 13 + channel * 1111u) & 0xFFFF);
}

// The wheels turn two pulses per sample (0.25 m), the GPS pulse counter once every 25 samples; the
// counters were reset at the start of the measurement. The card sends the low 16 bits.
inline int64_t EncoderCount(uint8_t channel, uint64_t n)
{
    switch (channel) {
    case 0:
    case 1: return 2 * static_cast<int64_t>(n);
    case 12: return static_cast<int64_t>(n / 25);
    default: return static_cast<int64_t>(n);
    }
}

// The digital inputs stay idle: their bits stop sampling or block lasers on the trolley.
inline uint8_t DigitalValue(uint8_t /*channel*/, uint64_t /*n*/)
{
    return 0;
}

inline void PutLe16(std::vector<uint8_t>& bytes, uint64_t value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

inline std::vector<uint8_t> Sample(const FakeMuxSchema& schema, uint64_t n)
{
    std::vector<uint8_t> sample;
    size_t k = 0;
    for (int i = 0; i < schema.adCount; ++i)
        PutLe16(sample, AnalogueValue(schema.channels[k++], n));
    for (int i = 0; i < schema.ircCount; ++i)
        PutLe16(sample, static_cast<uint64_t>(EncoderCount(schema.channels[k++], n)));
    for (int i = 0; i < schema.diCount + schema.doCount; ++i)
        sample.push_back(DigitalValue(schema.channels[k++], n));
    return sample;
}

inline std::vector<uint8_t> Record(const FakeMuxSchema& schema, uint64_t n)
{
    const std::vector<uint8_t> sample = Sample(schema, n);
    std::vector<uint8_t> record{static_cast<uint8_t>(sample.size() + 2)};
    record.insert(record.end(), sample.begin(), sample.end());
    record.push_back(kRecordTrailer);
    return record;
}

}  // namespace fakecard
