// Helpers of the saver and loader tests: a step record with an event list, a measurement model whose
// signals carry the SaveMask a test gives them (signal files, channel files, text files, event files),
// a domain "TVK" in segment "SEG1" over a ring of step records, and an event parser that reads back what
// the data events write.
#pragma once

#include "StorageFixture.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"
#include "model/DataEvent.h"
#include "model/EventFactory.h"
#include "model/EventParser.h"
#include "processing/Domain.h"

#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace storetest {

// A step record of 256 payload bytes with a list of up to 10 event indices.
class StepRecord : public CDataVector {
public:
    static constexpr int kPayloadBytes = 256;
    static constexpr int kEventCapacity = 10;
    StepRecord() { SetPayload(m_payload, kPayloadBytes); }
    void Reset() override
    {
        CDataVector::Reset();
        std::memset(m_payload, 0, sizeof m_payload);
        m_eventCount = 0;
    }
    int AddIndex(int index) override
    {
        if (m_eventCount >= kEventCapacity)
            return -1;
        m_events[m_eventCount] = index;
        return m_eventCount++;
    }
    int GetIndex(int position) const override
    {
        return position >= 0 && position < m_eventCount ? m_events[position] : 0;
    }
    int GetIndexCount() const override { return m_eventCount; }

    template <typename T>
    void Put(int offset, T value)
    {
        std::memcpy(m_payload + offset, &value, sizeof value);
    }
    template <typename T>
    T Take(int offset) const
    {
        T value;
        std::memcpy(&value, m_payload + offset, sizeof value);
        return value;
    }

private:
    uint8_t m_payload[kPayloadBytes] = {};
    int m_events[kEventCapacity] = {};
    int m_eventCount = 0;
};

// The measurement model with signals of any SaveMask.
class StoreModel : public storagetest::MeasurementModel {
public:
    StoreModel(const std::string& root, const std::string& name) : MeasurementModel(root, name)
    {
        m_gui = std::make_unique<CDevice>();
        m_gui->Init("GUI", "GUI01", "SIMULFUNC", "TIME", "Hz", 1.0);
        Devices.Add(m_gui.get());
        m_card = std::make_unique<CDevice>();
        m_card->Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        Devices.Add(m_card.get());
    }

    // A computed signal (no channel) of valueCount values at the offset.
    CSignal* AddStored(const std::string& symbol, int32_t valueType, int32_t valueOffset, int32_t valueCount,
                       int32_t saveMask)
    {
        CSignal* signal = Keep(symbol, "", "", 0, valueType, saveMask);
        signal->InitDataHandler(-1, 0, valueOffset, DataTypeInfo::ValueElementSize(valueType) * valueCount);
        return signal;
    }

    // A raw channel of the card (device BRX01, source "ad").
    CChannel* AddRaw(int number, int32_t rawType)
    {
        auto channel = std::make_unique<CChannel>();
        channel->Init("BRX01", "ad", "", static_cast<int16_t>(number), rawType, Devices);
        Channels.Add(channel.get());
        m_channels.push_back(std::move(channel));
        return m_channels.back().get();
    }

    // A signal of the card's channel: raw part at rawOffset (rawCount elements), value part at valueOffset.
    CSignal* AddOnChannel(const std::string& symbol, int number, int32_t rawType, int32_t rawOffset, int32_t rawCount,
                          int32_t valueType, int32_t valueOffset, int32_t valueCount, int32_t saveMask)
    {
        CSignal* signal = Keep(symbol, "BRX01", "ad", number, valueType, saveMask);
        signal->InitDataHandler(rawOffset, DataTypeInfo::RawElementSize(rawType) * rawCount, valueOffset,
                                DataTypeInfo::ValueElementSize(valueType) * valueCount);
        return signal;
    }

    // "events" (events.xml) and "GUIEvent" on GUI01_event_000 (binary records of recordBytes).
    void AddEventSignals(int32_t recordBytes = 8192, int32_t eventsMask = 0x800, int32_t guiMask = 9)
    {
        AddStored("events", VALUE_XML, 0, 0, eventsMask);
        auto channel = std::make_unique<CChannel>();
        channel->Init("GUI01", "event", "", 0, RAW_BLOCK, Devices);
        Channels.Add(channel.get());
        m_channels.push_back(std::move(channel));
        CSignal* gui = Keep("GUIEvent", "GUI01", "event", 0, VALUE_BLOCK, guiMask);
        gui->InitDataHandler(0, recordBytes, 0, 0);
    }

private:
    CSignal* Keep(const std::string& symbol, const std::string& device, const std::string& source, int number,
                  int32_t valueType, int32_t saveMask)
    {
        auto signal = std::make_unique<CSignal>();
        signal->Init(device, source, "", symbol, symbol, symbol + " name", "m", number, valueType, 2, saveMask, 0,
                     false, &Devices, &Channels, 0);
        Signals.Add(signal.get());
        m_signals.push_back(std::move(signal));
        return m_signals.back().get();
    }

    std::unique_ptr<CDevice> m_gui;
    std::unique_ptr<CDevice> m_card;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CSignal>> m_signals;
};

// A ring of step records over the layout of the given signals.
class StepRing {
public:
    StepRing(int recordCount, const std::vector<CSignal*>& signals)
    {
        m_layout.Init(static_cast<int>(signals.size()) + 1, StepRecord::kPayloadBytes);
        for (CSignal* signal : signals)
            m_layout.Add(signal->GetDataHandler());
        buffer.Init(new StepRecord[recordCount], recordCount, true, &m_layout);
    }
    // Produces the next record: fill() writes its values, every handler's range then reaches it.
    template <typename Fill>
    int Produce(Fill fill)
    {
        const int index = buffer.Reserve();
        auto* record = static_cast<StepRecord*>(buffer.Get(index));
        record->Reset();
        fill(*record, index);
        buffer.Commit(index);
        buffer.GetState()->ExtendAll(index);
        return index;
    }
    StepRecord* At(int index) const { return static_cast<StepRecord*>(buffer.Get(index)); }
    CDataVectorInfo& Layout() { return m_layout; }
    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
};

// The symbol of an event that SymbolParser fails to read halfway, after it wrote part of the record.
const char* const kUnreadableSymbol = "unreadable";

// Reads the Symbol, Description, Distance and SampleIndex (with its Group) of an Event element, from a node or from
// a record of text.
class SymbolParser : public CEventParserXML {
public:
    bool ParseEvent(CDataEvent* event, const pugi::xml_node& node) override
    {
        CDataEventContent& content = event->Content();
        content.symbol = node.child("Symbol").text().get();
        if (content.symbol == kUnreadableSymbol) {
            content.description = "read halfway";
            throw ZavRuntimeException("SymbolParser - the event cannot be read");
        }
        content.description = node.child("Description").text().get();
        content.distanceValue = node.child("Distance").text().as_double(0.0);
        content.sampleIndex = node.child("SampleIndex").text().as_llong(-1);
        content.sampleIndexGroup = node.child("SampleIndex").attribute("Group").value();
        return true;
    }
    bool ParseBuffer(CDataEvent* event, const char* bytes, int length) override
    {
        pugi::xml_document document;
        if (!document.load_buffer(bytes, strnlen(bytes, static_cast<size_t>(length))))
            return false;
        return ParseEvent(event, document.child("Event"));
    }
};

inline std::unique_ptr<CEventFactory> MakeFactory()
{
    auto factory = std::make_unique<CEventFactory>();
    factory->SetCapacity(1);
    factory->AddParser(new SymbolParser);
    return factory;
}

// The domain "TVK" of segment "SEG1", listed by the model.
inline CDomain* AddMainDomain(StoreModel& model, CDataVectorBuffer& buffer, CSaver* saver, CLoader* loader,
                              const std::string& name = "TVK")
{
    CSegment* segment = model.Segments.count > 0 ? model.Segments.items[0] : model.AddSegment("SEG1");
    CDomain* domain = model.AddDomain(std::make_unique<CDomain>());
    domain->Init(name, &model, &buffer, nullptr, nullptr, saver, loader);
    segment->AddDomain(domain);
    return domain;
}

inline std::string Head(const std::string& file)
{
    return file.substr(0, 8192);
}

// The XML text of a head without its padding.
inline std::string HeadText(const std::string& file)
{
    std::string head = Head(file);
    return head.substr(0, head.find_last_not_of(' ') + 1);
}

}  // namespace storetest
