// Test doubles of the processing chain's tests: a data model that owns the signals, channels, domains and
// segments a test gives it (the real model leaves them to its subclass), a record of fixed payload, and a
// data-vector buffer with its layout built from a list of signals. Also used by the model, modules and
// storage tests.
#pragma once

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "model/Channel.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/Device.h"
#include "model/DomainBase.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chaintest {

// The message of the Poco exception the action raises, or "" when it raises none.
inline std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}

// The exception the action raises, cloned; null when it raises none.
inline std::unique_ptr<Poco::Exception> ExceptionOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return std::unique_ptr<Poco::Exception>(e.clone());
    }
    return nullptr;
}

// A record whose payload is its own member.
class TestRecord : public CDataVector {
public:
    static constexpr int kPayloadBytes = 64;
    TestRecord() { SetPayload(m_payload, kPayloadBytes); }

private:
    uint8_t m_payload[kPayloadBytes] = {};
};

// A data folder with the layout the core expects, removed with everything in it at the end.
class TempDataFolder {
public:
    TempDataFolder()
    {
        m_root = Poco::TemporaryFile::tempName() + "/";
        for (const char* folder : {"log", "measurement", "postprocess", "data", "lib", "temp"})
            Poco::File(m_root + folder).createDirectories();
    }
    ~TempDataFolder()
    {
        try {
            Poco::File(m_root).remove(true);
        } catch (const Poco::Exception&) {
        }
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

// The data model with lists that it owns for the test.
class ChainModel : public CDataModel {
public:
    explicit ChainModel(const std::string& root = "")
    {
        Devices.SetCapacity(4);
        Channels.SetCapacity(20);
        Signals.SetCapacity(40);
        Domains.SetCapacity(10);
        Segments.SetCapacity(4);
        SetRootDir(root);
        SystemName = "TVK";
    }
    // A signal without device and channel whose value (valueCount elements of the type) lies at the
    // offset of the record's payload.
    CSignal* AddSignal(const std::string& symbol, int32_t valueType, int32_t valueOffset, int32_t valueCount = 1)
    {
        auto signal = std::make_unique<CSignal>();
        signal->Init("", "", "", symbol, symbol, symbol, "m", 0, valueType, 2, 0, 0, false, &Devices, &Channels, 0);
        signal->InitDataHandler(-1, 0, valueOffset, DataTypeInfo::ValueElementSize(valueType) * valueCount);
        Signals.Add(signal.get());
        m_signals.push_back(std::move(signal));
        return m_signals.back().get();
    }

    // The card BRX01 with an analogue channel of that number, calibrated by the given calibration.
    CChannel* AddChannel(int number, std::unique_ptr<CCalibrationType> calibration)
    {
        if (Devices.count == 0) {
            m_card = std::make_unique<CDevice>();
            Devices.Add(m_card.get());
            m_card->Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        }
        auto channel = std::make_unique<CChannel>();
        channel->Init("BRX01", "ad", "KQ", static_cast<int16_t>(number), RAW_UINT16, Devices);
        if (calibration)
            channel->SetCalibration(std::move(calibration));
        Channels.Add(channel.get());
        m_channels.push_back(std::move(channel));
        return m_channels.back().get();
    }

    // A signal of the card's analogue channel of that number.
    CSignal* AddChannelSignal(const std::string& symbol, int number, int32_t valueOffset, int16_t zero = 0)
    {
        auto signal = std::make_unique<CSignal>();
        signal->Init("BRX01", "ad", "", symbol, symbol + "_s", symbol, "mm", number, VALUE_FLOAT64, 2, 0, zero, true,
                     &Devices, &Channels, 0);
        signal->InitDataHandler(0, 2, valueOffset, 8);
        Signals.Add(signal.get());
        m_signals.push_back(std::move(signal));
        return m_signals.back().get();
    }

    // Takes ownership of the domain and lists it.
    template <typename TDomain>
    TDomain* AddDomain(std::unique_ptr<TDomain> domain)
    {
        Domains.Add(domain.get());
        TDomain* raw = domain.get();
        m_domains.push_back(std::move(domain));
        return raw;
    }

    CSegment* AddSegment(const std::string& name)
    {
        auto segment = std::make_unique<CSegment>();
        segment->Init(name, this, 10);
        Segments.Add(segment.get());
        m_segments.push_back(std::move(segment));
        return m_segments.back().get();
    }

    void SetSystemName(const std::string& name) { SystemName = name; }

    // Parses event texts as the test says; without it, as the hub does (nothing).
    using CDataModel::ParseEvent;
    bool ParseEvent(const std::string& text, CDataEvent* event) override
    {
        return parseEvent ? parseEvent(text, event) : CDataModel::ParseEvent(text, event);
    }
    std::function<bool(const std::string&, CDataEvent*)> parseEvent;

    // Called with a variable's name as a thread reads its number, before the read: another thread may act there.
    using CDataModel::GetVariableDouble;
    double GetVariableDouble(const std::string& name, double defaultValue) override
    {
        if (beforeVariableRead)
            beforeVariableRead(name);
        return CDataModel::GetVariableDouble(name, defaultValue);
    }
    std::function<void(const std::string&)> beforeVariableRead;

private:
    std::unique_ptr<CDevice> m_card;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CSignal>> m_signals;
    std::vector<std::unique_ptr<CDomainBase>> m_domains;
    std::vector<std::unique_ptr<CSegment>> m_segments;
};

// A ring of TestRecords whose layout lists the data handlers of the given signals.
class RecordRing {
public:
    explicit RecordRing(int recordCount, const std::vector<CSignal*>& signals = {})
    {
        m_layout.Init(static_cast<int>(signals.size()) + 1, TestRecord::kPayloadBytes);
        for (CSignal* signal : signals)
            m_layout.Add(signal->GetDataHandler());
        buffer.Init(new TestRecord[recordCount], recordCount, true, &m_layout);
    }

    // Appends records until the newest index is the given one.
    void FillUpTo(int lastIndex)
    {
        while (buffer.GetLast() < lastIndex)
            buffer.Append();
    }

    CDataVectorInfo& Layout() { return m_layout; }
    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
};

// A ring of events.
class EventRing {
public:
    explicit EventRing(int eventCount)
    {
        m_layout.Init(1, 0);
        buffer.Init(new CDataEvent[eventCount], eventCount, true, &m_layout);
    }

    CDataEvent* At(int index) const { return dynamic_cast<CDataEvent*>(buffer.Get(index)); }

    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
};

}  // namespace chaintest
