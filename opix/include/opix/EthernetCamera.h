// A camera reached over Ethernet through the UDP control protocol. Made by createCameraInternal with
// EthernetCamera::cameraType.
#pragma once

#include "Camera.h"
#include "Export.h"

#include <cstdint>

namespace opix {

class OPIX_EXPORT EthernetCamera : public Camera {
public:
    // "EthernetCamera": the type text of this camera for the factory and getCameraType.
    static const char* const cameraType;
    // "SiSoEthernetCamera": a camera kind this library does not make.
    static const char* const SiSoCameraType;

    EthernetCamera();
    ~EthernetCamera() override;

    // 9 for a value below 1.
    virtual int setProtocolTimeout(int milliseconds) = 0;
    // 1 when not connected.
    virtual int getDataPort(uint32_t& port) = 0;
    virtual int sendFlag10009(bool flag) = 0;
    virtual int getAutoLoadParams(bool& flag) = 0;
    virtual int configureCameraBuffer(int value) = 0;
    virtual int queryValue15(uint32_t& value) = 0;
    virtual int sendRequest16() = 0;
    // Only while not connected (8 otherwise); 9 for a bad redundancy port in fast mode.
    virtual int setComParameters(const char* cameraIp, int dataPort, int redundancyPort, int fastMode) = 0;
};

} // namespace opix
