// The library's camera and grabber without their fixed one-second pauses, for peers on loopback that answer
// at once; everything else is the product's own code.
#pragma once

#include "EthernetCameraImpl.h"
#include "FGEthernet.h"

class QuickCamera : public opix::EthernetCameraImpl {
public:
    using EthernetCameraImpl::EthernetCameraImpl;

protected:
    void pause(uint32_t) override {}
};

class QuickFGEthernet : public opix::FGEthernet {
public:
    using FGEthernet::FGEthernet;
    void sleep(int) override {}
};
