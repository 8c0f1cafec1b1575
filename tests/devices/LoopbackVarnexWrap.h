// The camera wrapper with the camera library's own Ethernet camera and frame grabber, reached on a fake
// camera's system-chosen handshake port and without the library's fixed one-second pauses. Everything the
// wrapper calls is the library's code. It publishes the grabber's data port once the grabber is set up, so
// that a test in another thread knows where to send the scan stream.
#pragma once

#include "devices/VarnexWrap.h"

#include "EthernetCameraImpl.h"
#include "QuickPeers.h"
#include "UDPConnectionAsynch.h"
#include "UDPConnectionFactory.h"

#include <opix/EthernetCamera.h>
#include <opix/FGEthernetParameters.h>

#include <atomic>
#include <string>

// The wrapper with the library's own camera and grabber, reached on the fake camera's ports.
class LoopbackVarnexWrap : public VarnexWrap::VarnexWrap {
public:
    explicit LoopbackVarnexWrap(uint16_t handshakePort, std::atomic<int>* publishedGrabberPort = nullptr)
        : m_handshakePort(handshakePort), m_publishedGrabberPort(publishedGrabberPort)
    {
    }

    int32_t InitializeFrameGrabber() override
    {
        const int32_t connected = VarnexWrap::InitializeFrameGrabber();
        if (m_publishedGrabberPort != nullptr)
            m_publishedGrabberPort->store(GrabberPort());
        return connected;
    }

    uint16_t GrabberPort() const
    {
        return static_cast<uint16_t>(grabberParameters != nullptr ? grabberParameters->getFrameGrabberPort() : 0);
    }
    bool Grabbing() const { return frameGrabber != nullptr && frameGrabber->isGrabbing(); }

protected:
    opix::Camera* CreateCamera(const std::string& type, const std::string& name) override
    {
        if (type != opix::EthernetCamera::cameraType)
            return nullptr;
        auto* camera = new QuickCamera(name.c_str(), &Factory());
        camera->setRequestControlPort(m_handshakePort);
        return camera;
    }
    opix::FrameGrabber* CreateFrameGrabber(const std::string& type, const std::string& name) override
    {
        return type == "FGEthernet" ? new QuickFGEthernet(name, new UDPConnectionAsynch()) : nullptr;
    }

private:
    // Stateless, and it must outlive the camera, which the base destructor deletes.
    static opix::UDPConnectionFactory& Factory()
    {
        static opix::UDPConnectionFactory factory;
        return factory;
    }

    uint16_t m_handshakePort;
    std::atomic<int>* m_publishedGrabberPort;
};
