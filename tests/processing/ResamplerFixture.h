// Doubles of the device resamplers' tests: device rings of the card (BRX01), both cameras and the GPS with
// small record layouts, an output data vector whose signals come from channels of those devices, and the
// map between them. The output signals carry a prefix ("" for the main data vector, "pm" for the point
// measurement) so both resamplers read the same devices.
#pragma once

#include "ChainFixture.h"

#include "processing/Domain.h"
#include "processing/resamplers/ResamplingSignalMap.h"
#include "processing/resamplers/TVKCntResampler.h"

#include "core/DataTypeInfo.h"
#include "model/AggregationKind.h"
#include "model/CalibrationTypeKQ.h"
#include "model/RawDataHandler.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace chaintest {

// A record with room for the output data vector of the tests.
class WideRecord : public CDataVector {
public:
    static constexpr int kPayloadBytes = 128;
    WideRecord() { SetPayload(m_payload, kPayloadBytes); }

private:
    uint8_t m_payload[kPayloadBytes] = {};
};

// A ring of device records with a layout of raw fields.
class DeviceRing {
public:
    DeviceRing(int recordCount, const std::vector<RawDataLayoutItem>& fields)
    {
        m_handlers.reserve(fields.size());
        m_layout.Init(static_cast<int>(fields.size()), WideRecord::kPayloadBytes);
        for (const RawDataLayoutItem& field : fields) {
            m_handlers.push_back(std::make_unique<CRawDataHandler>());
            m_handlers.back()->InitLayout(field);
            m_layout.Add(m_handlers.back().get());
        }
        buffer.Init(new WideRecord[recordCount], recordCount, true, &m_layout);
    }

    // Appends one record and writes the value at the byte offset.
    template <typename T>
    int Append(int offset, T value)
    {
        return AppendWritten([&](int index) { Write(index, offset, value); });
    }
    // Appends one record that write fills before it is committed, as a device thread fills its records.
    template <typename Fill>
    int AppendWritten(Fill write)
    {
        const int index = buffer.Reserve();
        write(index);
        buffer.Commit(index);
        return index;
    }
    template <typename T>
    void Write(int index, int offset, T value)
    {
        std::memcpy(buffer.Get(index)->GetDataAt(offset), &value, sizeof(T));
    }

    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
    std::vector<std::unique_ptr<CRawDataHandler>> m_handlers;
};

inline RawDataLayoutItem Field(const std::string& symbol, int32_t offset, int32_t rawType, int count = 1,
                               const std::string& secondName = "")
{
    RawDataLayoutItem item;
    item.symbol = symbol;
    item.secondName = secondName;
    item.rawOffset = offset;
    item.rawDataType = rawType;
    item.rawSize = static_cast<uint32_t>(DataTypeInfo::RawElementSize(rawType) * count);
    item.valueOffset = offset;
    return item;
}

// Byte offsets of the device records.
struct CardOffsets {
    static constexpr int kGauge = 0;      // UINT16
    static constexpr int kStop = 2;       // UINT8
    static constexpr int kRight = 32;     // INT64, "lnr"
    static constexpr int kLeft = 40;      // INT64, "lnl"
};
struct CameraOffsets {
    static constexpr int kIndex = 0;      // INT64
    static constexpr int kProfile = 8;    // INT16 x 4
};

// The devices, the output signals and the output ring of one resampler.
class ResamplerBench {
public:
    // Output layout (raw / value offsets): resampling signal value 0; left wheel 8/16; right wheel 24/32;
    // DbgResCnt value 40; gauge 44/48; profile 56 (4 x INT16); camera index 64; GPS latitude 72 (8 bytes);
    // stop flag 80.
    explicit ResamplerBench(const std::string& prefix, int cardRecords = 1024, int outputRecords = 400)
        : card(cardRecords, {Field("gauge", CardOffsets::kGauge, RAW_UINT16), Field("stop", CardOffsets::kStop, RAW_UINT8),
                             Field("lnr", CardOffsets::kRight, RAW_INT64, 1, "lnr"),
                             Field("lnl", CardOffsets::kLeft, RAW_INT64)}),
          camera1(300, {Field("index", CameraOffsets::kIndex, RAW_INT64),
                        Field("prf", CameraOffsets::kProfile, RAW_INT16, 4)}),
          camera2(300, {Field("index", CameraOffsets::kIndex, RAW_INT64),
                        Field("prf", CameraOffsets::kProfile, RAW_INT16, 4)}),
          gps(10, {Field("gps_lat", 0, RAW_BLOCK, 8)})
    {
        m_device = std::make_unique<CDevice>();
        m_device->Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        model.Devices.Add(m_device.get());

        resamplingSignal = model.AddSignal(prefix + "ln", VALUE_FLOAT64, 0);
        AddChannelSignal(prefix + "lnl", "irc", 1, RAW_INT64, VALUE_FLOAT64, AGGREGATION_MAX, 8, 16, 0.001);
        AddChannelSignal(prefix + "lnr", "irc", 2, RAW_INT64, VALUE_FLOAT64, AGGREGATION_MAX, 24, 32, 0.001);
        debugSignal = model.AddSignal("DbgResCnt", VALUE_INT32, 40);
        AddChannelSignal(prefix + "gauge", "ad", 1, RAW_UINT16, VALUE_FLOAT64, AGGREGATION_AVG, 44, 48, 0.5);
        AddChannelSignal(prefix + "profile", "prf", 1, RAW_INT16, VALUE_INT16, AGGREGATION_VNX, 56, 56, 0.0, 4);
        AddChannelSignal(prefix + "IndexRight", "index", 1, RAW_INT64, VALUE_INT64, AGGREGATION_LAST, 64, 64, 0.0);
        AddChannelSignal(prefix + "GPSLat", "gps", 1, RAW_BLOCK, VALUE_FLOAT64, AGGREGATION_COPY, 72, 72, 0.0, 8);
        AddChannelSignal(prefix + "stop", "di", 1, RAW_UINT8, VALUE_INT8, AGGREGATION_OR, 80, 80, 0.0);

        m_layout.Init(model.Signals.count, WideRecord::kPayloadBytes);
        for (int i = 0; i < model.Signals.count; ++i)
            m_layout.Add(model.Signals.items[i]->GetDataHandler());
        output.Init(new WideRecord[outputRecords], outputRecords, true, &m_layout);

        map[prefix + "lnl"] = {"BRX01", "lnl"};
        map[prefix + "lnr"] = {"BRX01", "lnr"};
        map[prefix + "gauge"] = {"BRX01", "gauge"};
        map[prefix + "stop"] = {"BRX01", "stop"};
        map[prefix + "profile"] = {"VNX01", "prf"};
        map[prefix + "IndexRight"] = {"VNX01", "index"};
        map[prefix + "GPSLat"] = {"GPS01", "gps_lat"};
        map[prefix + "absent"] = {"BRX01", "no_such_field"};  // dropped from the plan without a word
    }

    // One card sample: gauge reading, stop byte and both wheel counts.
    int AppendCard(uint16_t gaugeValue, uint8_t stopValue = 0, int64_t counts = 0)
    {
        return card.AppendWritten([&](int index) {
            card.Write<uint16_t>(index, CardOffsets::kGauge, gaugeValue);
            card.Write<uint8_t>(index, CardOffsets::kStop, stopValue);
            card.Write<int64_t>(index, CardOffsets::kRight, counts);
            card.Write<int64_t>(index, CardOffsets::kLeft, counts);
        });
    }
    // One camera profile whose four points all hold the value, stamped with the index.
    int AppendProfile(DeviceRing& camera, int64_t index, int16_t value)
    {
        const int at = camera.Append<int64_t>(CameraOffsets::kIndex, index);
        for (int point = 0; point < 4; ++point)
            camera.Write<int16_t>(at, CameraOffsets::kProfile + 2 * point, value);
        return at;
    }

    template <typename T>
    T Out(int index, int offset) const
    {
        T value;
        std::memcpy(&value, output.Get(index)->GetDataAt(offset), sizeof(T));
        return value;
    }

    ChainModel model;
    DeviceRing card;
    DeviceRing camera1;
    DeviceRing camera2;
    DeviceRing gps;
    CDataVectorBuffer output;
    ResamplingSignalMap map;
    CSignal* resamplingSignal = nullptr;
    CSignal* debugSignal = nullptr;

private:
    void AddChannelSignal(const std::string& symbol, const std::string& source, int number, int32_t rawType,
                          int32_t valueType, int32_t aggregation, int32_t rawOffset, int32_t valueOffset, double k,
                          int count = 1)
    {
        auto channel = std::make_unique<CChannel>();
        channel->Init("BRX01", source + symbol, k != 0.0 ? "KQ" : "", static_cast<int16_t>(number), rawType,
                      model.Devices);
        if (k != 0.0) {
            auto kq = std::make_unique<CCalibrationTypeKQ>();
            kq->Init(k, 0.0);
            channel->SetCalibration(std::move(kq));
        }
        model.Channels.Add(channel.get());
        auto signal = std::make_unique<CSignal>();
        signal->Init("BRX01", source + symbol, "", symbol, symbol, symbol, "", number, valueType, aggregation, 0, 0,
                     k != 0.0, &model.Devices, &model.Channels, 0);
        signal->InitDataHandler(rawOffset, DataTypeInfo::RawElementSize(rawType) * count, valueOffset,
                                DataTypeInfo::ValueElementSize(valueType) * count);
        model.Signals.Add(signal.get());
        m_channels.push_back(std::move(channel));
        m_signals.push_back(std::move(signal));
    }

    std::unique_ptr<CDevice> m_device;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CSignal>> m_signals;
    CDataVectorInfo m_layout;
};

// The point-measurement chain's set-up of a count resampler, in the builder's order: the bench's devices, the
// output's wheel signals <prefix>lnl and <prefix>lnr, its domain stepping the resampling signal by 100 samples,
// the trigger "PointMeasurementTrigger" at 0 and the request's text in "PointMeasurementEvent".
inline void WireCounter(ResamplerBench& devices, CTVKCntResampler& counter, CDomain& domain,
                        CDataVectorBuffer& output, const std::string& prefix)
{
    devices.model.SetVariable("PointMeasurementTrigger", std::string("0"), "", 3);
    counter.Init(&devices.model, &output);
    counter.SetBrxDataBuffer(&devices.card.buffer);
    counter.SetVnxDataBuffer(&devices.camera1.buffer, 1);
    counter.SetVnxDataBuffer(&devices.camera2.buffer, 2);
    counter.SetGpsDataBuffer(&devices.gps.buffer);
    counter.SetTriggerSignals("lnl", prefix + "lnl", "lnr", prefix + "lnr", "PointMeasurementTrigger");
    counter.SetRequestVariable("PointMeasurementEvent");
    counter.SetResamplingMap(devices.map);
    domain.Init("PointMeasurement", &devices.model, &output, &counter, nullptr);
    domain.SetResamplingParams(prefix + "ln", "Equidistant", "", "100");
}

}  // namespace chaintest
