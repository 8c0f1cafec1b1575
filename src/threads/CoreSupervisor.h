// What the program entry and the console loops need of the supervision thread: it is given the run mode
// and the data folder, runs on a thread of its own, hands out the data model once it has created it, and
// can be asked to stop when the console gives up waiting for the state Quit.
#pragma once

#include "core/Clock.h"
#include "core/RunMode.h"

#include <string>

namespace Poco {
class Runnable;
}

class CDataModel;

class CCoreSupervisor {
public:
    virtual ~CCoreSupervisor() = default;

    virtual void SetRunMode(RunMode mode) = 0;
    virtual void SetDataPath(const std::string& path) = 0;
    // Null until the supervision thread has created the model; read by the console thread.
    virtual CDataModel* GetDataModel() = 0;
    // A pause of the console thread through the clock, at most limitMs, which a supervisor that tells when
    // its model appears ends as soon as it does.
    virtual void WaitForDataModel(CClock& clock, int64_t limitMs) { clock.SleepMs(limitMs); }
    // Makes the supervision thread stop everything and end, whatever the system state.
    virtual void StopSupervision() = 0;
    // The body that the entry runs on the supervision thread.
    virtual Poco::Runnable& GetRunnable() = 0;
    // Whether the supervision ended with a thread of the core still running (one that sits in a read of a hung
    // disk): the process must then end without freeing what that thread uses.
    virtual bool LeftThreadsRunning() const { return false; }
};
