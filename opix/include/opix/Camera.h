// A laser camera as the library's user sees it. Every operation is one synchronous request to the camera and
// returns a status, 0 for success (1 not connected, 3 no reply, 4 unexpected reply, ... see EthernetCamera).
// Texts leave the library through the caller's handles; the inline forms below take standard strings and are
// compiled into the caller, so no standard string crosses the library boundary.
#pragma once

#include "CameraState.h"
#include "Export.h"
#include "StringH.h"
#include "StringVH.h"

#include <cstdint>
#include <string>

namespace opix {

class OPIX_EXPORT Camera {
public:
    Camera();
    virtual ~Camera();

    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    virtual int sendRequest11() = 0;
    virtual int sendRequest10() = 0;
    virtual int sendBlock1000A(const uint8_t* data, uint32_t length) = 0;
    virtual int connectAlias() = 0;
    virtual int connect() = 0;
    virtual int reset() = 0;
    virtual int disconnect() = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    // Leaves state untouched unless the camera reported a known state.
    virtual int getCameraState(CameraState& state) = 0;
    virtual int getCameraInfo(StringH& first, StringH& second, StringH& third) = 0;
    virtual int queryValue13(uint32_t& value) = 0;
    virtual int getAvailableConfigurations(StringVH& names) = 0;
    virtual int setActiveConfiguration(const char* name) = 0;
    virtual int getActiveConfiguration(StringH& name) = 0;
    // An empty name asks for the active configuration's format.
    virtual int getDataFormat(const char* configuration, StringH& xml) = 0;
    virtual int getParameterValue(const char* path, const char* name, StringH& value) = 0;
    virtual int getParameterStructure(const char* path, StringH& xml) = 0;
    virtual int setParameterValue(const char* path, const char* name, const char* value, bool& flag1,
                                  bool& flag2) = 0;
    virtual int fileLoadParameter(const char* filePath) = 0;
    virtual int fileSaveParameter(const char* filePath) = 0;
    virtual int queryText0E(StringH& text) = 0;
    virtual void getCameraType(StringH& type) = 0;
    virtual void getName(StringH& name) = 0;

    std::string getCameraType()
    {
        StringH handle;
        getCameraType(handle);
        return std::string(handle.c_str(), handle.length());
    }

    int getCameraInfo(std::string& first, std::string& second, std::string& third)
    {
        StringH a, b, c;
        int status = getCameraInfo(a, b, c);
        first.assign(a.c_str(), a.length());
        second.assign(b.c_str(), b.length());
        third.assign(c.c_str(), c.length());
        return status;
    }

    int getDataFormat(const std::string& configuration, std::string& xml)
    {
        StringH handle;
        int status = getDataFormat(configuration.c_str(), handle);
        xml.assign(handle.c_str(), handle.length());
        return status;
    }

    int getParameterStructure(const std::string& path, std::string& xml)
    {
        StringH handle;
        int status = getParameterStructure(path.c_str(), handle);
        xml.assign(handle.c_str(), handle.length());
        return status;
    }
};

} // namespace opix
