// How fast the driver turns a packet stream into card records: the whole stream path (packet read, status
// analysis, CRC check, ring position, record re-assembly) over an in-memory stream of 57-byte card records,
// and beside it the packet CRC alone over the same bytes. The in-memory device only replaces the link; every
// step after the bytes arrive is the driver's own.
#include "BRX/BrxChecksum.h"
#include "BRX/BrxDevice.h"
#include "BRX/BrxStreamPosition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRecordBytes = 57;
constexpr int kRecordsPerRun = 10000;

// Time that never waits: the stream path has no fixed waits, the set-up's settle times pass at once.
class CInstantClock : public CClock {
public:
    int64_t NowMs() const override { return m_nowMs; }
    void SleepMs(int64_t ms) override { m_nowMs += ms > 0 ? ms : 0; }

private:
    int64_t m_nowMs = 0;
};

// The driver reading from a prepared byte sequence instead of a link.
class CMemoryStreamDevice : public BRX::BrxDevice {
public:
    CMemoryStreamDevice(CClock& clock, const Bytes& bytes) : BrxDevice(clock), m_bytes(bytes) {}

    uint32_t ReadDataFromInterface(void* buffer, uint32_t n, uint32_t) override
    {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(n, m_bytes.size() - m_position));
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return count;
    }
    void WriteDataToInterface(const void*, uint32_t) override {}
    uint32_t ReadInQueSize() override { return 0; }
    void SetTimeout(uint32_t) override {}
    void GetTimeout(uint32_t& readTimeoutMs) override { readTimeoutMs = kDefaultReadTimeoutMs; }

private:
    const Bytes& m_bytes;
    size_t m_position = 0;
};

Bytes Frame(uint8_t command, uint8_t code, const Bytes& data)
{
    Bytes frame = {static_cast<uint8_t>(data.size() + 5), command, code};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0);
    frame.push_back(BRX::Checksum8(frame.data(), frame.size()));
    return frame;
}

Bytes RecordSequence()
{
    Bytes records;
    for (int r = 0; r < kRecordsPerRun; ++r) {
        records.push_back(kRecordBytes);
        records.push_back(0x20);
        for (int i = 2; i < kRecordBytes; ++i)
            records.push_back(static_cast<uint8_t>(r * 7 + i));
    }
    return records;
}

// The packets of the record sequence (whole packets only) as the card streams them from offset 0 of a
// ring without wrap-around.
Bytes Packets(const Bytes& records, uint8_t packetSize)
{
    Bytes stream;
    BRX::BrxStreamPosition position;
    for (size_t start = 0; start + packetSize <= records.size(); start += packetSize) {
        position = BRX::AdvanceOverPacket(position, packetSize, 0, 0);
        const uint16_t crc = BRX::PacketCrc(records.data() + start, packetSize, 0, position.offset);
        stream.insert(stream.end(), records.begin() + static_cast<long>(start),
                      records.begin() + static_cast<long>(start + packetSize));
        stream.push_back(0);
        stream.push_back(static_cast<uint8_t>(crc & 0xFF));
        stream.push_back(static_cast<uint8_t>(crc >> 8));
    }
    return stream;
}

// Set-up answers (configuration write, configuration query, stream start) followed by the packets.
Bytes DeviceInput(uint8_t packetSize, const Bytes& packets)
{
    Bytes configuration(25, 0);
    configuration[0] = 100;
    configuration[6] = packetSize;
    Bytes input = Frame(15, 0x82, {});
    const Bytes query = Frame(9, 0x88, configuration);
    const Bytes start = Frame(20, 0x82, {});
    input.insert(input.end(), query.begin(), query.end());
    input.insert(input.end(), start.begin(), start.end());
    input.insert(input.end(), packets.begin(), packets.end());
    return input;
}

void BM_DecodeCardRecords(benchmark::State& state)
{
    const uint8_t packetSize = static_cast<uint8_t>(state.range(0));
    const Bytes records = RecordSequence();
    const Bytes packets = Packets(records, packetSize);
    const Bytes input = DeviceInput(packetSize, packets);
    const int wholeRecords = static_cast<int>((packets.size() / (packetSize + 3u)) * packetSize / kRecordBytes);
    const uint8_t peripheral[10] = {};
    int64_t decoded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CInstantClock clock;
        CMemoryStreamDevice device(clock, input);
        BRX::BrxResponse response;
        device.ConfigureDevice(response, packetSize, 100, 1, 10, 1, 110, 100, peripheral, 0xFFFFFFFF);
        device.ReStartStreamOnNextContinuously(response);
        state.ResumeTiming();
        for (int r = 0; r < wholeRecords; ++r) {
            device.GetNextParsedData(response, -1);
            benchmark::DoNotOptimize(response.data[1]);
        }
        decoded += wholeRecords;
    }
    state.SetItemsProcessed(decoded);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packets.size()));
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}

void BM_PacketCrcOnly(benchmark::State& state)
{
    const uint8_t packetSize = static_cast<uint8_t>(state.range(0));
    const Bytes records = RecordSequence();
    const Bytes packets = Packets(records, packetSize);
    const size_t packetBytes = packetSize + 3u;
    const int wholeRecords = static_cast<int>((packets.size() / packetBytes) * packetSize / kRecordBytes);
    int64_t records_ = 0;
    for (auto _ : state) {
        uint16_t combined = 0;
        for (size_t at = 0; at + packetBytes <= packets.size(); at += packetBytes)
            combined ^= BRX::Crc16(packets.data() + at, packetSize + 1u);
        benchmark::DoNotOptimize(combined);
        records_ += wholeRecords;
    }
    state.SetItemsProcessed(records_);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(packets.size()));
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records_), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DecodeCardRecords)->Arg(23)->Arg(228)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketCrcOnly)->Arg(23)->Arg(228)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
