// The core's road to one 3D laser profile camera through the camera library opix: an Ethernet camera and an
// Ethernet frame grabber made by the library's factories, connected, configured by a parameter file and a
// named configuration, and grabbing one scan per buffer. Each grabbed scan's range values and mark words are
// copied into memory the caller owns (ProfileBlock). Every failure is raised as an exception of the
// VARNEXException family; library statuses that callers tell apart are returned.
//
// One thread uses a wrapper. Library objects belong to the wrapper and are deleted by its destructor; the
// buffer lent by the grabber stays the library's and is given back by the next fetch.
#pragma once

#include "devices/ProfileBlock.h"

#include <cstdint>
#include <string>

namespace Poco {
class Logger;
}

namespace opix {
class Camera;
class EthernetCamera;
class FGEthernetParameters;
class FrameGrabber;
class OpixBuffer;
}  // namespace opix

namespace VarnexWrap {

class VarnexWrap {
public:
    VarnexWrap();
    virtual ~VarnexWrap();
    VarnexWrap(const VarnexWrap&) = delete;
    VarnexWrap& operator=(const VarnexWrap&) = delete;

    // Makes and connects the camera, loads the parameter file (when one is named), activates the
    // configuration and connects the grabber; 1 when the grabber ended connected.
    virtual int32_t Initialize(std::string cameraIp, int32_t protocolTimeoutMs, std::string parameterFile,
                               std::string configuration);
    virtual int32_t InitializeCam(std::string cameraIp, int32_t protocolTimeoutMs);
    virtual int32_t ConnectCam();
    virtual int32_t InitializeFrameGrabber();
    virtual bool IsConnected();
    virtual void Close();
    virtual int32_t ResetCam();
    // The grabber is always started before the camera, so that no scan of the camera goes unreceived.
    virtual int32_t StartGrab();
    virtual int32_t StopGrab();
    virtual int32_t LoadConfiguratuion(std::string parameterFile);
    virtual int32_t SetActiveConfiguration(std::string name);
    virtual int32_t GetCameraInfo(std::string& firmware, std::string& version, std::string& serial);
    virtual int32_t GetCameraState();
    virtual int32_t GetAvailableBuffers();
    virtual std::string GetFrameGrabberStatus();
    // 0 with the profiles (and marks) of the next buffer, 1 when none came within timeoutMs, 15 when the scan
    // has no range values, other library statuses as they come.
    virtual int32_t GetNextProfiles(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks, ProfileBlock* marks);
    virtual int32_t GetNextRealImage(ProfileBlock* image, int32_t timeoutMs, std::string fileName,
                                     std::string format);
    virtual void PrintProfileInfo(std::string fileName, const ProfileBlock* block, bool withHeader);
    virtual void PrintImageInfo(std::string fileName, const ProfileBlock* block, bool withHeader);

protected:
    // The library's factories. A test reaching a camera that does not listen on the camera's fixed
    // handshake port hands its own library objects in here.
    virtual opix::Camera* CreateCamera(const std::string& type, const std::string& name);
    virtual opix::FrameGrabber* CreateFrameGrabber(const std::string& type, const std::string& name);

    Poco::Logger& Logger() const { return *logger; }

    opix::Camera* camera = nullptr;
    opix::EthernetCamera* ethernetCamera = nullptr;
    opix::FrameGrabber* frameGrabber = nullptr;
    opix::FGEthernetParameters* grabberParameters = nullptr;
    std::string cameraIp;
    opix::OpixBuffer* currentBuffer = nullptr;
    int32_t grabberBufferSize = 50;
    int32_t scansPerBuffer = 1;
    int32_t cameraBufferSize = 1536;
    Poco::Logger* logger;

private:
    void CopyRangeValues(ProfileBlock& profiles);
    void CopyMarkWords(ProfileBlock& marks);
};

}  // namespace VarnexWrap
