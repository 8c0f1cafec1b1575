// What the device-thread tests share: a small data model shaped like the trolley's for the card BRX01 and the
// GPS receiver GPS01 (the trolley's 57-byte card layout and 29-byte GPS layout, one ring buffer each), a
// stand-in for the data thread's observer "Data", a clock for the device thread that lets a fake peer in
// the same thread answer whenever the thread waits, and the running of a device thread in a thread of its
// own with bounded waits for states.
#pragma once

#include "core/DataTypeInfo.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "devices/DeviceThread.h"
#include "devices/GpsData.h"
#include "devices/TVKBrxData.h"
#include "devices/TVKBrxThread.h"
#include "model/BrxDevice.h"
#include "model/Channel.h"
#include "model/ConnectionTypeFile.h"
#include "model/ConnectionTypeFunc.h"
#include "model/ConnectionTypeSerial.h"
#include "model/ConnectionTypeTCP.h"
#include "model/DataModel.h"
#include "model/GpsDevice.h"
#include "model/RawDataHandler.h"
#include "model/Signal.h"
#include "model/Variable.h"
#include "support/PumpedClock.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/NullChannel.h>
#include <Poco/TemporaryFile.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace threadtest {

// Polls a condition in real time until it holds or a generous deadline passes; the deadline only ends a
// test that went wrong, it never decides a result.
inline bool WaitUntil(const std::function<bool()>& condition, int deadlineMs = 120000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The core's loggers write nothing during these tests unless a test captures one; the card driver's
// register reads at error priority still take place.
inline void QuietLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::AutoPtr<Poco::NullChannel> nowhere(new Poco::NullChannel);
        for (const char* name : {"ZavLogger", "BrxLogger", "ZavStd", "ZavError"}) {
            Poco::Logger::get(name).setChannel(nowhere);
            Poco::Logger::get(name).setLevel(Poco::Message::PRIO_WARNING);
        }
    });
}

// A manual clock with a pump, as the driver tests use it, that also gives up a little real time on each
// wait: a device thread sleeping on it then does not take a whole core while the test waits for it.
class CDeviceThreadClock : public CPumpedClock {
public:
    void SleepMs(int64_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(ms > 0 ? 50 : 0));
        CPumpedClock::SleepMs(ms);
    }
};

// The data thread's part in the state machine: it registers as "Data" and acknowledges every requested
// state, except those a test holds back.
class CDataStandIn {
public:
    explicit CDataStandIn(CDataModel& model) : m_model(model), m_index(model.RegisterStateObserver("Data"))
    {
        m_thread = std::thread([this] { Loop(); });
    }
    ~CDataStandIn() { Stop(); }
    CDataStandIn(const CDataStandIn&) = delete;
    CDataStandIn& operator=(const CDataStandIn&) = delete;

    void HoldBack(SystemState state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heldBack.insert(state);
    }
    void Release(SystemState state)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heldBack.erase(state);
    }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Loop()
    {
        while (!m_stop) {
            m_model.GetState();
            const SystemState requested = m_model.GetRequestedState();
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                held = m_heldBack.count(requested) > 0;
            }
            if (!held && m_model.GetObserverStateByIndex(m_index) != requested)
                m_model.SetObserverState(m_index, requested);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CDataModel& m_model;
    int m_index;
    std::mutex m_mutex;
    std::set<SystemState> m_heldBack;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs a device thread's loop in a thread of its own; stops it by its stop request.
class CThreadRunner {
public:
    explicit CThreadRunner(CDeviceThread& thread) : m_deviceThread(thread)
    {
        m_thread = std::thread([this] { m_deviceThread.run(); });
    }
    ~CThreadRunner() { Stop(); }
    CThreadRunner(const CThreadRunner&) = delete;
    CThreadRunner& operator=(const CThreadRunner&) = delete;

    void Stop()
    {
        if (m_thread.joinable()) {
            m_deviceThread.RequestStop();
            m_thread.join();
        }
    }

private:
    CDeviceThread& m_deviceThread;
    std::thread m_thread;
};

// The trolley's devices, small: BRX01 with the 57-byte card layout (16 analogue, 3 encoder and 3 digital
// signals) and GPS01 with the 29-byte GPS layout, one ring buffer each, and a measurement folder in /tmp.
class CThreadTestModel : public CDataModel {
public:
    static constexpr int kCardRingRecords = 1024;
    static constexpr int kGpsRingRecords = 256;
    static constexpr int kRecordsPerPacket = 5;

    CThreadTestModel() : m_folder(Poco::TemporaryFile::tempName())
    {
        QuietLogs();
        Poco::File(m_folder).createDirectories();
        SystemName = "TVK";
        Devices.SetCapacity(4);
        Channels.SetCapacity(40);
        Signals.SetCapacity(40);
        BuildCard();
        BuildGps();
        SetVariable("WarnBat", 110.0, "", kVariableRuntime);
        SetVariable("OffBat", 100.0, "", kVariableRuntime);
    }
    ~CThreadTestModel() override
    {
        Poco::File folder(m_folder);
        if (folder.exists())
            folder.remove(true);
    }

    std::string GetMeasurementPath() override { return m_folder + "/"; }

    CBrxDevice& Card() { return *m_card; }
    CGpsDevice& Gps() { return *m_gps; }
    CDataVectorBuffer& CardRing() { return m_cardRing; }
    CDataVectorBuffer& GpsRing() { return m_gpsRing; }
    const std::string& Folder() const { return m_folder; }

    static void UseSerial(CDevice& device, int comNumber, int speed, int speedInit)
    {
        auto connection = std::make_unique<CConnectionTypeSerial>();
        connection->Init("COM" + std::to_string(comNumber), speed, speedInit);
        device.SetConnection("RS232", std::move(connection), false);
    }
    static void UseNetwork(CDevice& device, const std::string& protocol, int sourcePort, int destinationPort)
    {
        auto connection = std::make_unique<CConnectionTypeTCP>();
        connection->Init(protocol, "127.0.0.1", sourcePort, "127.0.0.1", destinationPort, 0);
        device.SetConnection("ETH", std::move(connection), false);
    }
    static void UseFunction(CDevice& device, const std::string& function)
    {
        auto connection = std::make_unique<CConnectionTypeFunc>();
        connection->Init(function);
        device.SetConnection("SIMULFUNC", std::move(connection), true);
    }
    static void UseFile(CDevice& device, const std::string& path)
    {
        auto connection = std::make_unique<CConnectionTypeFile>();
        connection->Init(path, 0, "");
        device.SetConnection("SIMULFILE", std::move(connection), true);
    }

    // Moves the system to a state and waits until it is current: the request and the follow-ups the state
    // machine makes by itself.
    bool Reach(SystemState request, SystemState current)
    {
        if (!ChangeState(request))
            return false;
        return WaitUntil([&] { return GetState() == current; });
    }

private:
    void BuildCard()
    {
        m_card = std::make_unique<CBrxDevice>();
        m_card->Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        m_card->SetDataModel(this);
        m_card->SetBufferCapacity(1);
        m_card->SetRecordsPerPacket(kRecordsPerPacket);
        Devices.Add(m_card.get());
        m_cardLayout.Init(30, CTVKBrxData::kPayloadBytes);
        for (int slot = 0; slot < CTVKBrxData::kAnalogueCount; ++slot)
            AddCardSignal("ad" + std::to_string(slot), "ad", CTVKBrxThread::kAnalogueChannelOfSlot[slot], 2 * slot, 2,
                          RAW_UINT16);
        AddCardSignal("lnr", "irc", 0, CTVKBrxData::kRightEncoderOffset, 8, RAW_INT64);
        AddCardSignal("lnl", "irc", 1, CTVKBrxData::kLeftEncoderOffset, 8, RAW_INT64);
        AddCardSignal("GPSIndex", "irc", 12, CTVKBrxData::kGpsIndexOffset, 8, RAW_INT64);
        for (const char* symbol : {"LaserOffRight", "LaserOffLeft", "SamplingStop"})
            AddCardSignal(symbol, "dig", 0, CTVKBrxData::kDigitalInputOffset, 1, RAW_UINT8);
        m_card->SetDataLayout(&m_cardLayout);
        m_cardRing.Init(new CTVKBrxData[kCardRingRecords], kCardRingRecords, true, &m_cardLayout);
        m_card->AddBuffer(&m_cardRing);
    }

    void AddCardSignal(const std::string& symbol, const std::string& source, int channel, int offset, uint32_t size,
                       int32_t rawType)
    {
        const std::string channelName = FormatChannelName("BRX01", source, channel);
        bool known = false;
        for (int i = 0; i < Channels.count; ++i)
            known = known || Channels.items[i]->GetName() == channelName;
        if (!known) {
            m_channels.push_back(std::make_unique<CChannel>());
            m_channels.back()->Init("BRX01", source, "None", static_cast<int16_t>(channel), rawType, Devices);
            Channels.Add(m_channels.back().get());
        }
        m_signals.push_back(std::make_unique<CSignal>());
        m_signals.back()->Init("BRX01", source, "", symbol, symbol, "", "", channel, VALUE_FLOAT64, 2, 0, 0, true,
                               &Devices, &Channels, 0);
        Signals.Add(m_signals.back().get());
        AddHandler(m_cardLayout, symbol, offset, size, rawType);
    }

    void AddHandler(CDataVectorInfo& layout, const std::string& symbol, int offset, uint32_t size, int32_t rawType)
    {
        m_handlers.push_back(std::make_unique<CRawDataHandler>());
        m_handlers.back()->InitLayout({offset, size, rawType, "", 0, 8, VALUE_FLOAT64, "", symbol});
        layout.Add(m_handlers.back().get());
    }

    void BuildGps()
    {
        m_gps = std::make_unique<CGpsDevice>();
        m_gps->Init("GPS", "GPS01", "SIMULFUNC", "TIME", "Hz", 1.0);
        m_gps->SetDataModel(this);
        m_gps->SetBufferCapacity(1);
        Devices.Add(m_gps.get());
        m_gpsLayout.Init(5, CGpsData::kPayloadBytes);
        AddHandler(m_gpsLayout, "gps0", CGpsData::kQualityOffset, 1, RAW_UINT8);
        AddHandler(m_gpsLayout, "gps1", CGpsData::kCounterOffset, 4, RAW_UINT32);
        AddHandler(m_gpsLayout, "gps2", CGpsData::kLatitudeOffset, 8, RAW_INT64);
        AddHandler(m_gpsLayout, "gps3", CGpsData::kLongitudeOffset, 8, RAW_INT64);
        AddHandler(m_gpsLayout, "gps4", CGpsData::kAltitudeOffset, 8, RAW_INT64);
        m_gps->SetDataLayout(&m_gpsLayout);
        m_gpsRing.Init(new CGpsData[kGpsRingRecords], kGpsRingRecords, true, &m_gpsLayout);
        m_gps->AddBuffer(&m_gpsRing);
    }

    std::string m_folder;
    std::unique_ptr<CBrxDevice> m_card;
    std::unique_ptr<CGpsDevice> m_gps;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<std::unique_ptr<CSignal>> m_signals;
    std::vector<std::unique_ptr<CRawDataHandler>> m_handlers;
    CDataVectorInfo m_cardLayout;
    CDataVectorInfo m_gpsLayout;
    CDataVectorBuffer m_cardRing;
    CDataVectorBuffer m_gpsRing;
};

}  // namespace threadtest
