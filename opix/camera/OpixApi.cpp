// The library's entry functions. Only the Ethernet camera and the Ethernet frame grabber are made here; the
// type texts of other camera and grabber kinds give null.
#include "opix/OpixApi.h"

#include "EthernetCameraImpl.h"
#include "FGEthernet.h"
#include "UDPConnectionAsynch.h"
#include "UDPConnectionFactory.h"

#include "opix/ApiLog.h"
#include "opix/EthernetCamera.h"

#include <cstring>

namespace opix {

namespace {
// Stateless, so every camera shares it and none has to free it.
UDPConnectionFactory& sharedConnectionFactory()
{
    static UDPConnectionFactory factory;
    return factory;
}
} // namespace

Camera* createCameraInternal(const char* type, const char* name)
{
    if (type == nullptr || name == nullptr)
        return nullptr;
    if (std::strcmp(type, EthernetCamera::cameraType) == 0)
        return new EthernetCameraImpl(name, &sharedConnectionFactory());
    return nullptr;
}

FrameGrabber* createFrameGrabberInternal(const char* type, const char* name)
{
    if (type == nullptr || name == nullptr)
        return nullptr;
    if (std::strcmp(type, "FGEthernet") == 0)
        return new FGEthernet(name, new UDPConnectionAsynch());
    return nullptr;
}

bool openLogFileInternal(const char* path) { return ApiLog::instance()->openFile(path); }

void closeLogFile() { ApiLog::instance()->closeFile(); }

void closeApi() { closeLogFile(); }

void setErrorHandler(ErrorHandler* handler) { ApiLog::instance()->setErrorHandler(handler); }

void removeErrorHandler() { ApiLog::instance()->setErrorHandler(nullptr); }

} // namespace opix
