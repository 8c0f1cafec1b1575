// The entry functions of the camera library: the factories of cameras and frame grabbers, and the library
// log's file and error handler. Objects from the factories belong to the caller, who deletes them.
#pragma once

#include "Camera.h"
#include "ErrorHandler.h"
#include "Export.h"
#include "FrameGrabber.h"

#include <string>

namespace opix {

// Null for an unknown type (compared exactly, case-sensitively).
OPIX_EXPORT Camera* createCameraInternal(const char* type, const char* name);
OPIX_EXPORT FrameGrabber* createFrameGrabberInternal(const char* type, const char* name);
OPIX_EXPORT bool openLogFileInternal(const char* path);
OPIX_EXPORT void closeLogFile();
OPIX_EXPORT void closeApi();
OPIX_EXPORT void setErrorHandler(ErrorHandler* handler);
OPIX_EXPORT void removeErrorHandler();

inline Camera* createCamera(const std::string& type, const std::string& name)
{
    return createCameraInternal(type.c_str(), name.c_str());
}

inline FrameGrabber* createFrameGrabber(const std::string& type, const std::string& name)
{
    return createFrameGrabberInternal(type.c_str(), name.c_str());
}

inline bool openLogFile(const std::string& path) { return openLogFileInternal(path.c_str()); }

} // namespace opix
