// A re-evaluation of a stored measurement by a measurement core, as the operator asks for it from the GUI and
// waits for it: the replay's events.xml in place of the stored one, and the core back in HW up.
#pragma once

#include "FolderListing.h"
#include "GuiRequests.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace realcore {

// Re-evaluates the measurement and waits until its replay has put its events.xml in place and the core is back
// in HW up.
inline void ReEvaluateWhole(GuiOperator& gui, const std::string& measurement, int timeoutMs = 60000)
{
    const std::string name = Poco::Path(measurement).getFileName();
    const std::string events = measurement + "/events.xml";
    const ino_t recordedFile = FileNumber(events);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pb::SuccessResponse answer = ReEvaluate(gui, name);
    // The threads may still be on their way back to HW up after the stop: the request is asked again.
    while (!answer.wasactionsuccessful() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer = ReEvaluate(gui, name);
    }
    ASSERT_TRUE(answer.wasactionsuccessful()) << Reason(answer);
    // The replay puts its events.xml in place of the stored one when it is complete.
    while (FileNumber(events) == recordedFile && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(recordedFile, FileNumber(events)) << "the re-evaluation put no events.xml in place";
    ASSERT_TRUE(gui.WaitForState("HWUp", timeoutMs)) << gui.NotificationText();
}

}  // namespace realcore
