// The device thread of one 3D laser profile camera (VNX01 right, VNX02 left power rail). At HwStart it makes
// the camera wrapper (a real camera over Ethernet with the parameter file "<device>.prm" of the mode data
// folder, or a simulated camera replaying a file or drawing a pattern), at Start it starts grabbing, and while
// the system measures it turns every grabbed profile into a CVarnexData record in each of the device's ring
// buffers, stamped with the camera's encoder mark (or, for a simulated camera, with the card's latest
// encoder count). Stop and the error states stop grabbing; HWStop, Quit and ErrorFatal close the camera.
//
// The two profile memories are allocated once with the thread; nothing is allocated per profile.
#pragma once

#include "DeviceThread.h"

#include "devices/ProfileBlock.h"

#include "core/ZeroedMemory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VarnexWrap {
class VarnexWrap;
}

class CVarnexThread : public CDeviceThread {
public:
    static constexpr int32_t kBlockBytes = 1572864;
    static constexpr int32_t kProtocolTimeoutMs = 15000;
    static constexpr int32_t kFetchTimeoutMs = 10000;
    static constexpr int64_t kNoDataLimitMs = 10000;
    static constexpr int64_t kEthernetSettleMs = 4000;
    static constexpr int64_t kSlowStepMs = 100;
    static constexpr int16_t kProfileDumpLevel = 8;

    CVarnexThread();
    ~CVarnexThread() override;

    bool InitDevice() override;
    bool HWStart() override;
    bool OnHwStop() override;
    bool HwDispose() override;
    bool ConfigureDevice() override;
    bool StartMeasure() override;
    bool OnMeasure() override;
    bool StopMeasure() override;
    bool OnError() override;
    bool ProcessData() override;
    bool OnErrorFatal() override;

    // Writes the profiles of the last fetch into the device's buffers, the raw dump and the profile dump.
    virtual void StoreProfiles();
    // A hook for a device log of its own; the camera has none.
    virtual void LogToDeviceLogger(const std::string& /*text*/) {}
    // Appends one line to "<device>_data.dump" in the temp folder: the record index, the mark byte and the
    // profile's values.
    virtual void DumpProfile(int index, uint8_t markByte, const uint16_t* values, int count);

    VarnexWrap::VarnexWrap* GetWrapper() const { return m_wrapper.get(); }
    const VarnexWrap::ProfileBlock& GetProfileBlock() const { return m_profiles; }
    const VarnexWrap::ProfileBlock& GetMarkBlock() const { return m_marks; }

protected:
    // The wrapper of a real camera; a test reaching a camera on another port hands its own wrapper in here.
    virtual VarnexWrap::VarnexWrap* MakeCameraWrapper();

private:
    void ConnectCamera();
    void ConnectSimulationFile();
    void ConnectSimulationFunction();
    void ConnectEthernetCamera();
    void Identify();
    void FetchProfiles();
    struct ScanWords {
        uint32_t scanId = 0;
        uint32_t status = 0;
    };
    ScanWords ScanWordsOf(const uint8_t* markWords, int markBytes) const;
    bool IsPlaceable(uint32_t mark, const ScanWords& scan) const;
    void StoreProfile(const uint8_t* source, int profileBytes, uint32_t mark, uint32_t status, int& lastIndex);
    uint32_t MarkWord(const uint8_t* markWords, int word) const;

    std::unique_ptr<VarnexWrap::VarnexWrap> m_wrapper;
    VarnexWrap::ProfileBlock m_profiles;
    VarnexWrap::ProfileBlock m_marks;
    // Zero at start without being cleared: a fetch writes only as much of them as the camera delivered.
    ZeroedArray<uint8_t> m_profileMemory;
    ZeroedArray<uint8_t> m_markMemory;
    // Damaged profiles of this measurement that could not be placed on the track, so were not stored.
    int64_t m_unplacedProfiles = 0;
};
