// Reads what a measurement stored in its channel files back through the product's own loader, as the
// evaluation would: a trolley model made from the data folder's measurement configuration gives the step
// record's layout and the channel files' names, the loader reads the files step by step.
#pragma once

#include "trolley/TVKDataModel.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "processing/Domain.h"
#include "storage/TVKLoader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace realcore {

class StoredChannels {
public:
    // dataRoot: the data folder the core ran on; measurementPath: one of its measurements.
    StoredChannels(const std::string& dataRoot, const std::string& measurementPath)
    {
        m_model.SetRunMode(MEAS);
        m_model.SetRootDir(dataRoot);
        m_model.Init();
        m_model.LoadCfgZav();
        auto* domain = dynamic_cast<CDomain*>(m_model.Domains.items[0]);
        if (domain == nullptr)
            throw std::runtime_error("StoredChannels - the model has no distance domain");
        CDataVectorBuffer* steps = domain->GetDataBuffer();
        m_loader.Init(&m_model, steps);
        m_loader.SetDomain(domain);
        m_loader.SetFlags(true, false, false);
        m_loader.SetDataDir(measurementPath);
        m_loader.Start();
        const int index = steps->Reserve();
        CDataVector* record = steps->Get(index);
        if (record == nullptr)
            throw std::runtime_error("StoredChannels - no step record to load into");
        for (;;) {
            try {
                m_loader.LoadNext(record);
            } catch (const ZavLoaderNoDataWarning&) {
                break;
            }
            m_steps.emplace_back(record->GetDataAt(0), record->GetDataAt(0) + record->GetSize());
        }
        steps->Cancel(index);
        m_loader.Stop();
    }

    int StepCount() const { return static_cast<int>(m_steps.size()); }

    // The stored raw values of the channel of a signal ("GPSLat"), one per step, as 64-bit integers.
    std::vector<int64_t> Raw(const std::string& symbol)
    {
        CSignal* signal = m_model.FindSignal(symbol);
        if (signal == nullptr || signal->GetDataHandler() == nullptr)
            throw std::runtime_error("StoredChannels - no signal " + symbol);
        const CSignalDataHandler& handler = *signal->GetDataHandler();
        std::vector<int64_t> values;
        for (const std::vector<uint8_t>& step : m_steps)
            values.push_back(RawAt(handler.GetRawType(), step.data() + handler.GetRawOffset()));
        return values;
    }

private:
    template <typename T>
    static int64_t Read(const uint8_t* at)
    {
        T value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<int64_t>(value);
    }
    static int64_t RawAt(int32_t rawType, const uint8_t* at)
    {
        switch (rawType) {
        case RAW_UINT8:
            return Read<uint8_t>(at);
        case RAW_UINT16:
            return Read<uint16_t>(at);
        case RAW_UINT32:
            return Read<uint32_t>(at);
        case RAW_INT8:
            return Read<int8_t>(at);
        case RAW_INT16:
            return Read<int16_t>(at);
        case RAW_INT32:
            return Read<int32_t>(at);
        case RAW_INT64:
        case RAW_UINT64:
            return Read<int64_t>(at);
        default:
            throw std::runtime_error("StoredChannels - raw type " + std::to_string(rawType) + " is no number");
        }
    }

    CTVKDataModel m_model;
    CTVKLoader m_loader;
    std::vector<std::vector<uint8_t>> m_steps;
};

}  // namespace realcore
