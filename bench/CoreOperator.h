// The operator's side of the GUI link as the core benchmark plays it: status polls, state commands, and the
// number of steps the running measurement has made. Every wait is bounded, so a core that hangs ends the
// benchmark with a message instead of stopping it.
#pragma once

#include "GuiLink.h"

#include "support/CoreLauncher.h"

#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <string>

class CoreOperator {
public:
    explicit CoreOperator(GuiLink& link) : m_link(link) {}

    // The state as the status names it after "coreState" ("HWStandby", "HWUp", "Measuring"...), "no answer"
    // when the link broke.
    std::string State();
    // Polls the state until it is the wanted one; false, saying so on standard error, after the time.
    bool WaitFor(const std::string& wanted, double seconds);
    // Sends a request and parses the answer, which must carry the answer code; false when it did not come.
    bool Ask(int code, const google::protobuf::MessageLite& request, int answerCode,
             google::protobuf::MessageLite& answer);
    // Sends a command; true when the core answered that it accepted it.
    bool Command(int code, const google::protobuf::MessageLite& message);
    // The steps that the running measurement's main domain has made (0 before the first).
    int64_t StepsMade();
    // Polls the steps until there are at least that many; false after the time. pollSeconds: the pause
    // between polls, short where the count is to be met closely.
    bool WaitForSteps(int64_t steps, double seconds, double pollSeconds);

    // HW up from HWStandby, waited for; false, saying so, when the core did not get there.
    bool HwUp(double seconds);
    // A continuous measurement started and waited for.
    bool StartMeasurement(double seconds);
    // The running measurement stopped, back in HWUp.
    bool StopMeasurement(double seconds);

    // Ends the core of a played part: a quit when it played (played), else the stop signal a service manager
    // sends. True when it played and the core ended with 0; else says on standard error what failed (failure:
    // "the evaluation failed"), with the core's exit code and its log.
    bool EndCore(realcore::CoreLauncher& core, bool played, const char* failure, const std::string& log,
                 double seconds);

private:
    GuiLink& m_link;
};
