// Doubles of the generic modules' tests: a step record that keeps the indices of the events placed on it,
// a ring of such records over a list of signals, an event ring whose layout has one entry (so that its state
// can mark events handled), and helpers that fill records and events.
#pragma once

#include "ChainFixture.h"

#include "core/DataVectorBufferState.h"
#include "model/DataEventParam.h"
#include "model/RawDataHandler.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace moduletest {

// A record of 64 payload bytes with a list of at most ten event indices and the newest event beyond it, as the step
// record has.
class StepRecord : public CDataVector {
public:
    static constexpr int kPayloadBytes = 64;
    static constexpr int kIndexCapacity = 10;
    StepRecord() { SetPayload(m_payload, kPayloadBytes); }

    void Reset() override
    {
        CDataVector::Reset();
        std::memset(m_payload, 0, sizeof(m_payload));
        m_count = 0;
        m_lastBeyondList = 0;
    }
    int AddIndex(int value) override
    {
        if (m_count >= kIndexCapacity)
            return -1;
        m_indices[m_count] = value;
        return m_count++;
    }
    int GetIndex(int position) const override
    {
        return position >= 0 && position < m_count ? m_indices[position] : 0;
    }
    int GetIndexCount() const override { return m_count; }
    int GetIndexCapacity() const override { return kIndexCapacity; }
    int GetLastBeyondList() const override { return m_lastBeyondList; }
    void SetLastBeyondList(int index) override { m_lastBeyondList = index; }

private:
    uint8_t m_payload[kPayloadBytes] = {};
    int m_indices[kIndexCapacity] = {};
    int m_count = 0;
    int m_lastBeyondList = 0;
};

// A ring of step records whose layout lists the given signals.
class StepRing {
public:
    explicit StepRing(int recordCount, const std::vector<CSignal*>& signals)
    {
        m_layout.Init(static_cast<int>(signals.size()), StepRecord::kPayloadBytes);
        for (CSignal* signal : signals)
            m_layout.Add(signal->GetDataHandler());
        buffer.Init(new StepRecord[recordCount], recordCount, true, &m_layout);
    }

    // Appends a record whose double at each offset holds the value.
    int Append(const std::vector<std::pair<int, double>>& values)
    {
        const int index = buffer.Reserve();
        buffer.Get(index)->Reset();
        for (const auto& value : values)
            std::memcpy(buffer.Get(index)->GetDataAt(value.first), &value.second, sizeof(double));
        buffer.Commit(index);
        return index;
    }
    double Double(int index, int offset) const
    {
        double value = 0.0;
        std::memcpy(&value, buffer.Get(index)->GetDataAt(offset), sizeof(value));
        return value;
    }

    CDataVectorBuffer buffer;

private:
    CDataVectorInfo m_layout;
};

// A ring of events whose layout has one entry, so that its written-range state can follow the events; Buffer: the
// ring's type (a CDataVectorBuffer or a double of one).
template <typename Buffer>
class MarkedEventRingOf {
public:
    explicit MarkedEventRingOf(int eventCount)
    {
        RawDataLayoutItem item;
        item.symbol = "events";
        m_handler.InitLayout(item);
        m_layout.Init(1, 0);
        m_layout.Add(&m_handler);
        buffer.Init(new CDataEvent[eventCount], eventCount, true, &m_layout);
    }

    // Appends a committed event with the symbol, location (and its unit) and distance.
    CDataEvent* Append(const std::string& symbol, double location = 0.0, const std::string& locationUnit = "m",
                       double distance = 0.0)
    {
        const int index = buffer.Reserve();
        auto* event = dynamic_cast<CDataEvent*>(buffer.Get(index));
        event->Reset();
        event->SetAbsIndex(index);
        event->Content().symbol = symbol;
        event->Content().locationValue = location;
        event->Content().locationUnit = locationUnit;
        event->Content().distanceValue = distance;
        buffer.Commit(index);
        return event;
    }
    CDataEvent* At(int index) const { return dynamic_cast<CDataEvent*>(buffer.Get(index)); }

    Buffer buffer;

private:
    CRawDataHandler m_handler;
    CDataVectorInfo m_layout;
};

using MarkedEventRing = MarkedEventRingOf<CDataVectorBuffer>;

// Adds a parameter with its value and unit to the event.
inline void AddParam(CDataEvent& event, const std::string& id, const std::string& value, const std::string& unit)
{
    event.SetParamCapacity(event.GetParamCount() + 1);
    event.AddParam(new CDataEventParam(id, value, unit, "", "", ""));
}

// Keeps the texts written to the logger "ZavLogger" while it lives.
class LogCapture {
public:
    LogCapture() : m_logger(Poco::Logger::get("ZavLogger")), m_previousLevel(m_logger.getLevel())
    {
        m_channel = new Channel(*this);
        m_previousChannel = m_logger.getChannel();
        m_logger.setChannel(m_channel);
        m_logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~LogCapture()
    {
        m_logger.setChannel(m_previousChannel);
        m_logger.setLevel(m_previousLevel);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines())
            if (line == text)
                return true;
        return false;
    }

private:
    class Channel : public Poco::Channel {
    public:
        explicit Channel(LogCapture& owner) : m_owner(owner) {}
        void log(const Poco::Message& message) override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_lines.push_back(message.getText());
        }

    private:
        LogCapture& m_owner;
    };

    Poco::Logger& m_logger;
    int m_previousLevel;
    Poco::AutoPtr<Poco::Channel> m_previousChannel;
    Poco::AutoPtr<Channel> m_channel;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace moduletest
