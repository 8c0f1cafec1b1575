// What the camera-thread tests share: the device-thread test model with the right camera VNX01 added (the
// trolley's 3084-byte profile layout: prf, irc and stat; one ring buffer of CVarnexData), the data folder's
// temp and measurement folders, and a scripted camera wrapper that plays a real (not simulated) camera.
#pragma once

#include "DeviceThreadRig.h"

#include "devices/SimulatedVarnexWrap.h"
#include "devices/VarnexExceptions.h"
#include "devices/VarnexData.h"
#include "devices/VarnexThread.h"
#include "devices/VarnexWrap.h"
#include "model/VarnexDevice.h"

#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cameratest {

using threadtest::CDataStandIn;
using threadtest::CDeviceThreadClock;
using threadtest::CThreadRunner;
using threadtest::WaitUntil;

class CCameraTestModel : public threadtest::CThreadTestModel {
public:
    static constexpr int kCameraRingRecords = 64;

    CCameraTestModel()
    {
        SetRootDir(Folder());
        Poco::File(Folder() + "/temp").createDirectories();
        Poco::File(Folder() + "/measurement").createDirectories();
        m_camera = std::make_unique<CVarnexDevice>();
        m_camera->Init("VNX", "VNX01", "SIMULFUNC", "TIME", "Hz", 250.0);
        m_camera->SetDataModel(this);
        m_camera->SetBufferCapacity(1);
        Devices.Add(m_camera.get());
        m_layout.Init(3, CVarnexData::kPayloadBytes);
        AddHandler("prf", CVarnexData::kRangeOffset, CVarnexData::kRangeBytes, RAW_UINT16);
        AddHandler("irc", CVarnexData::kMarkOffset, 8, RAW_INT64);
        AddHandler("stat", CVarnexData::kStatusOffset, 4, RAW_INT32);
        m_camera->SetDataLayout(&m_layout);
        m_ring.Init(new CVarnexData[kCameraRingRecords], kCameraRingRecords, true, &m_layout);
        m_camera->AddBuffer(&m_ring);
    }

    CVarnexDevice& Camera() { return *m_camera; }
    CDataVectorBuffer& CameraRing() { return m_ring; }
    const CVarnexData& Record(int index) const { return *static_cast<CVarnexData*>(m_ring.Get(index)); }

    static void UseCameraFile(CDevice& device, const std::string& path, int kind)
    {
        auto connection = std::make_unique<CConnectionTypeFile>();
        connection->Init(path, kind, "");
        device.SetConnection("SIMULFILE", std::move(connection), true);
    }
    static void UseCameraAddress(CDevice& device, const std::string& address)
    {
        auto connection = std::make_unique<CConnectionTypeTCP>();
        connection->Init("UDP", "127.0.0.1", 0, address, 0, 0);
        device.SetConnection("ETH", std::move(connection), false);
    }

private:
    void AddHandler(const std::string& symbol, int offset, uint32_t size, int32_t rawType)
    {
        m_handlers.push_back(std::make_unique<CRawDataHandler>());
        m_handlers.back()->InitLayout({offset, size, rawType, "", 0, 8, VALUE_FLOAT64, "", symbol});
        m_layout.Add(m_handlers.back().get());
    }

    std::unique_ptr<CVarnexDevice> m_camera;
    std::vector<std::unique_ptr<CRawDataHandler>> m_handlers;
    CDataVectorInfo m_layout;
    CDataVectorBuffer m_ring;
};

// One fetch of the scripted camera: a status, and for status 0 one profile with its mark words.
struct ScriptedFetch {
    int32_t status = 0;
    std::vector<uint16_t> values;
    std::vector<uint32_t> markWords;
    // Time the fetch takes on the thread's clock.
    int64_t takesMs = 0;
};

// What a scripted camera plays and what it was asked; owned by the test, so that it outlives the wrapper
// that the camera thread deletes at HWStop. Fetches are played in order.
class CCameraScript {
public:
    void Add(ScriptedFetch fetch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fetches.push_back(std::move(fetch));
    }
    // Once the fetches are used up: with a release condition, the camera waits (in real time, bounded) until
    // it holds and then delivers one empty profile, so that a measurement ends cleanly at a chosen point;
    // without one, it stays silent for the thread's whole patience.
    void ReleaseWhen(std::function<bool()> condition)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_release = std::move(condition);
    }
    ScriptedFetch Next()
    {
        std::function<bool()> release;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_fetchCount;
            if (!m_fetches.empty()) {
                ScriptedFetch fetch = m_fetches.front();
                m_fetches.pop_front();
                return fetch;
            }
            release = m_release;
        }
        ScriptedFetch silence;
        if (!release) {
            silence.status = 1;
            silence.takesMs = CVarnexThread::kNoDataLimitMs;
            return silence;
        }
        WaitUntil(release);
        silence.values = {0};
        silence.markWords = std::vector<uint32_t>(13, 0);
        return silence;
    }
    void FailStart(bool fail)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failStart = fail;
    }
    bool StartFails() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failStart;
    }
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool Done() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fetches.empty();
    }
    int FetchCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fetchCount;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<ScriptedFetch> m_fetches;
    std::vector<std::string> m_calls;
    int m_fetchCount = 0;
    std::function<bool()> m_release;
    bool m_failStart = false;
};

// A camera wrapper that plays a real camera from a script.
class CScriptedWrap : public VarnexWrap::VarnexWrap {
public:
    CScriptedWrap(CManualClock& clock, CCameraScript& script) : m_clock(clock), m_script(script) {}

    int32_t Initialize(std::string address, int32_t timeoutMs, std::string parameterFile,
                       std::string configuration) override
    {
        m_script.Record("Initialize " + address + " " + std::to_string(timeoutMs) + " " + parameterFile + " " +
                        configuration);
        return 1;
    }
    bool IsConnected() override { return true; }
    void Close() override { m_script.Record("Close"); }
    int32_t StartGrab() override
    {
        m_script.Record("StartGrab");
        if (m_script.StartFails())
            throw ::VarnexWrap::VARNEXException("VARNEX starting camera failed. (StartGrab, Error=14)");
        return 0;
    }
    int32_t StopGrab() override
    {
        m_script.Record("StopGrab");
        return 0;
    }
    int32_t SetActiveConfiguration(std::string name) override
    {
        m_script.Record("SetActiveConfiguration " + name);
        return 0;
    }
    int32_t GetCameraState() override { return 3; }
    int32_t GetCameraInfo(std::string& firmware, std::string& version, std::string& serial) override
    {
        firmware = "FW-7";
        version = "VER-2";
        serial = "SN-123";
        return 0;
    }
    std::string GetFrameGrabberStatus() override { return "status"; }
    int32_t GetNextProfiles(::VarnexWrap::ProfileBlock* profiles, int32_t, bool, ::VarnexWrap::ProfileBlock* marks) override
    {
        const ScriptedFetch fetch = m_script.Next();
        m_clock.AdvanceMs(fetch.takesMs);
        if (fetch.status != 0)
            return fetch.status;
        std::memcpy(profiles->data, fetch.values.data(), fetch.values.size() * 2);
        profiles->bytesUsed = static_cast<int32_t>(fetch.values.size() * 2);
        profiles->valuesPerProfile = static_cast<int32_t>(fetch.values.size());
        profiles->profileCount = 1;
        profiles->valueType = 1;
        std::memcpy(marks->data, fetch.markWords.data(), fetch.markWords.size() * 4);
        marks->bytesUsed = static_cast<int32_t>(fetch.markWords.size() * 4);
        marks->valuesPerProfile = static_cast<int32_t>(fetch.markWords.size()) - 2;
        marks->profileCount = 1;
        marks->valueType = 3;
        return 0;
    }

private:
    CManualClock& m_clock;
    CCameraScript& m_script;
};

// A camera thread whose real camera is a scripted one.
class CScriptedCameraThread : public CVarnexThread {
public:
    CScriptedCameraThread(CManualClock& clock, CCameraScript& script) : m_clock(clock), m_script(script) {}

protected:
    VarnexWrap::VarnexWrap* MakeCameraWrapper() override { return new CScriptedWrap(m_clock, m_script); }

private:
    CManualClock& m_clock;
    CCameraScript& m_script;
};

// The raw dump's record layout, which the simulated camera replays: a 4-byte mark word, then the profile.
inline std::string DumpRecord(uint32_t mark, const std::vector<uint16_t>& values)
{
    std::string bytes(reinterpret_cast<const char*>(&mark), 4);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * 2);
    return bytes;
}

inline std::vector<uint16_t> Profile(uint16_t first, uint16_t step)
{
    std::vector<uint16_t> values(VarnexWrap::SimulatedVarnexWrap::kValuesPerProfile);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(first + step * i);
    return values;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace cameratest
