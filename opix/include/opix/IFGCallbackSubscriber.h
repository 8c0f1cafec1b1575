// Receiver of full buffers that a frame grabber delivers from its callback thread.
#pragma once

#include "Export.h"

namespace opix {

class OpixBuffer;
class FrameGrabberStatus;

class OPIX_EXPORT IFGCallbackSubscriber {
public:
    virtual ~IFGCallbackSubscriber();
    virtual void doCallback(OpixBuffer* buffer, FrameGrabberStatus* status) = 0;
};

} // namespace opix
