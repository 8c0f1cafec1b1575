// A camera wrapper without a camera: profiles come from a replayed file (the camera thread's raw dump, or a
// stored channel file of the profile channel) or from a synthetic pattern. It answers every operation of the
// real wrapper, so the camera thread works the same way with and without hardware. Nothing here waits:
// pacing is the caller's.
//
// Simulation files, little-endian, no padding:
//   dump (file kind 0):     records from offset 0, each a 4-byte mark word and 1536 u16 range values
//   channel (other kinds):  an 8192-byte head, then records of 1536 u16 range values
// The replay starts again at the first record after the last one.
#pragma once

#include "devices/VarnexWrap.h"

#include "datafiles/FileDescriptorStream.h"

#include <memory>

namespace VarnexWrap {

class SimulatedVarnexWrap : public VarnexWrap {
public:
    static constexpr int32_t kValuesPerProfile = 1536;
    static constexpr int32_t kProfileBytes = kValuesPerProfile * 2;
    static constexpr int32_t kMarkWordBytes = 4;
    static constexpr int32_t kChannelHeadBytes = 8192;
    static constexpr int32_t kImageBytes = 1536 * 512;

    SimulatedVarnexWrap();
    ~SimulatedVarnexWrap() override;

    int32_t Initialize(std::string cameraIp, int32_t protocolTimeoutMs, std::string parameterFile,
                       std::string configuration) override;
    int32_t ConnectCam() override { return 0; }
    int32_t InitializeFrameGrabber() override { return 0; }
    bool IsConnected() override { return connected; }
    void Close() override;
    int32_t ResetCam() override;
    int32_t StartGrab() override;
    int32_t StopGrab() override;
    int32_t LoadConfiguratuion(std::string parameterFile) override;
    int32_t SetActiveConfiguration(std::string name) override;
    int32_t GetCameraInfo(std::string& firmware, std::string& version, std::string& serial) override;
    int32_t GetCameraState() override;
    int32_t GetAvailableBuffers() override { return 1; }
    std::string GetFrameGrabberStatus() override { return std::string(); }
    int32_t GetNextProfiles(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks, ProfileBlock* marks) override;
    int32_t GetNextRealImage(ProfileBlock* image, int32_t timeoutMs, std::string fileName,
                             std::string format) override;

    // A synthetic pattern (1 to 5; any other number gives zeros).
    virtual int32_t InitializeSimulationFunc(int32_t function, int32_t protocolTimeoutMs, std::string parameterFile,
                                             std::string configuration);
    virtual int32_t InitializeSimulationFile(std::string file, int32_t kind, int32_t protocolTimeoutMs,
                                             std::string parameterFile, std::string configuration);
    virtual void OpenSimulationFile(std::string file, int32_t kind, int32_t protocolTimeoutMs);
    virtual int32_t ReadProfileRecord(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks, ProfileBlock* marks);
    virtual int32_t ReadProfileAndMark(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks,
                                       ProfileBlock* marks);

    bool IsGrabbing() const { return grabbing; }
    const std::string& GetMode() const { return mode; }

protected:
    bool connected = false;
    std::string mode = "Measurement";
    // Read as every file of the data folder is (datafiles/DataFile.h).
    std::unique_ptr<CDataFileInputStream> simFile;
    int32_t fileKind = 0;
    bool grabbing = false;
    int32_t simFunction = -1;
    int64_t profileCounter = 0;
    int64_t markCounter = 0;

private:
    // The steps of Initialize after the camera is made (here: only the configuration name).
    int32_t FinishInitialization(const std::string& parameterFile, const std::string& configuration);
    void RequireMeasurementMode() const;
    void RewindSimulationFile();
    std::streamoff FirstRecordOffset() const;
    // Reads up to count bytes of the simulation file; the bytes read. A read that fails raises VARNEXException
    // naming the file and why.
    std::streamsize ReadSimulation(char* into, std::streamsize count);
    // Reads exactly count bytes of the next record, starting the replay again once at the end of the file.
    bool ReadRecordBytes(char* markWord, char* profile);
};

}  // namespace VarnexWrap
