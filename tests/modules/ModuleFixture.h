// Shared doubles of the computation module tests: records big enough for whole camera profiles, a data
// model that can also give a raw profile signal on a camera channel with a profile-table calibration, and
// helpers that put values into a record and read them back by signal.
#pragma once

#include "processing/ChainFixture.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "model/CalibrationTypeKQ.h"
#include "model/CalibrationTypeProfilTab.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace moduletest {

// A record whose payload holds two full camera profiles with their calibrated arrays.
class ProfileRecord : public CDataVector {
public:
    static constexpr int kPayloadBytes = 65536;
    ProfileRecord() : m_payload(kPayloadBytes, 0) { SetPayload(m_payload.data(), kPayloadBytes); }

private:
    std::vector<uint8_t> m_payload;
};

// The chain model with signals laid out one after another in the payload.
class ModuleModel : public chaintest::ChainModel {
public:
    using chaintest::ChainModel::ChainModel;

    // A signal of valueCount values of that type at the next free place of the payload.
    CSignal* Add(const std::string& symbol, int32_t valueType, int32_t valueCount = 1)
    {
        CSignal* signal = AddSignal(symbol, valueType, m_nextOffset, valueCount);
        m_nextOffset += DataTypeInfo::ValueElementSize(valueType) * valueCount;
        return signal;
    }

    // A raw profile (INT16 values) on a camera channel calibrated by the given profile table.
    CSignal* AddRawProfile(const std::string& symbol, int32_t valueCount, const std::string& table, double alfa0,
                           double y0, double z0)
    {
        std::unique_ptr<CCalibrationType> calibration;
        if (!table.empty()) {
            auto profilTab = std::make_unique<CCalibrationTypeProfilTab>();
            profilTab->Init(table, alfa0, y0, z0);
            calibration = std::move(profilTab);
        }
        const int number = m_nextChannel++;
        AddChannel(number, std::move(calibration));
        auto signal = std::make_unique<CSignal>();
        signal->Init("BRX01", "ad", "", symbol, symbol, symbol, "", number, VALUE_INT16, 8, 0, 0, false, &Devices,
                     &Channels, 0);
        signal->InitDataHandler(m_nextOffset, 2 * valueCount, m_nextOffset, 2 * valueCount);
        m_nextOffset += 2 * valueCount;
        Signals.Add(signal.get());
        m_ownSignals.push_back(std::move(signal));
        return m_ownSignals.back().get();
    }

    // A card signal on its own analogue channel (UINT16 raw value, then the FLOAT64 value) calibrated by
    // k and q, with the given Zero attribute.
    CSignal* AddKQSignal(const std::string& symbol, double k, double q, int16_t zero)
    {
        auto calibration = std::make_unique<CCalibrationTypeKQ>();
        calibration->Init(k, q);
        const int number = ++m_nextChannel;
        AddChannel(number, std::move(calibration));
        auto signal = std::make_unique<CSignal>();
        signal->Init("BRX01", "ad", "", symbol, symbol, symbol, "mm", number, VALUE_FLOAT64, 2, 0, zero, true,
                     &Devices, &Channels, 0);
        signal->InitDataHandler(m_nextOffset, 2, m_nextOffset + 2, 8);
        m_nextOffset += 10;
        Signals.Add(signal.get());
        m_ownSignals.push_back(std::move(signal));
        return m_ownSignals.back().get();
    }

private:
    int32_t m_nextOffset = 0;
    int m_nextChannel = 0;
    std::vector<std::unique_ptr<CSignal>> m_ownSignals;
};

// A ring of ProfileRecords whose layout lists every signal of the model.
class ProfileRing {
public:
    ProfileRing(int recordCount, const chaintest::ChainModel& model)
    {
        m_layout.Init(model.Signals.count + 1, ProfileRecord::kPayloadBytes);
        for (int i = 0; i < model.Signals.count; ++i)
            m_layout.Add(model.Signals.items[i]->GetDataHandler());
        buffer.Init(new ProfileRecord[recordCount], recordCount, true, &m_layout);
    }

    void FillUpTo(int lastIndex)
    {
        while (buffer.GetLast() < lastIndex)
            buffer.Append();
    }

    template <typename T>
    void Put(int record, const CSignal* signal, const std::vector<T>& values)
    {
        FillUpTo(record);
        std::memcpy(buffer.Get(record)->GetDataAt(signal->GetDataHandler()->GetValueOffset()), values.data(),
                    values.size() * sizeof(T));
    }
    // The raw 16-bit reading of a card signal.
    void PutRaw(int record, const CSignal* signal, uint16_t raw)
    {
        FillUpTo(record);
        std::memcpy(buffer.Get(record)->GetDataAt(signal->GetDataHandler()->GetRawOffset()), &raw, sizeof(raw));
    }
    template <typename T>
    void PutOne(int record, const CSignal* signal, T value)
    {
        Put(record, signal, std::vector<T>{value});
    }

    template <typename T>
    std::vector<T> Get(int record, const CSignal* signal, int count) const
    {
        std::vector<T> values(static_cast<size_t>(count));
        std::memcpy(values.data(), buffer.Get(record)->GetDataAt(signal->GetDataHandler()->GetValueOffset()),
                    values.size() * sizeof(T));
        return values;
    }
    double GetOne(int record, const CSignal* signal) const { return Get<double>(record, signal, 1)[0]; }

    // The written range [from, to] of the signal in the buffer's state.
    std::pair<int, int> Written(const CSignal* signal)
    {
        const int position = buffer.GetState()->IndexOf(signal->GetSymbol());
        return {buffer.GetState()->GetFrom(position), buffer.GetState()->GetTo(position)};
    }

    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace moduletest
