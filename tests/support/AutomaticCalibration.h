// An automatic calibration of the simulated trolley run to its end on a real measurement core, where the core
// waits for the operator's answer to its result, and that answer as a GUI sends it.
#pragma once

#include "CalibrationGui.h"
#include "RealCore.h"

#include <Poco/DirectoryIterator.h>

#include <gtest/gtest.h>

#include <string>

namespace realcore {

constexpr const char* kAcceptAutomaticCalibration = "acceptAutoCalibrationResult";

// The shipped configuration with calibration entries for the four channels the automatic calibration of this
// trolley zeroes: its run then ends with a result for the operator to accept.
inline void AllowAutomaticCalibration(const CoreDataFolder& folder)
{
    std::string entries;
    for (int channel : {0, 1, 10, 11})
        entries += "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">" + std::to_string(channel) +
                   "</ChanNum><k>1</k><q>0</q><Delay>0</Delay></Channel>\n                ";
    folder.ReplaceInConfig("<IrcPosition>", entries + "<IrcPosition>");
}

// An automatic calibration run to its end: the core waits for the operator's answer; the result's path.
inline std::string RunAutomaticCalibration(GuiOperator& gui, const CoreDataFolder& folder)
{
    pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    start.set_measurementmode(pb::autoCalibration);
    const pb::SuccessResponse started = gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, start);
    EXPECT_TRUE(started.wasactionsuccessful()) << ReasonOf(started);
    EXPECT_TRUE(gui.WaitForState("Measuring"));
    EXPECT_TRUE(gui.WaitForStepRecords(3));
    gui.Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
    EXPECT_TRUE(gui.WaitForState("RequestUserResponse")) << gui.NotificationText();
    for (Poco::DirectoryIterator it(folder.Path("measurement")), end; it != end; ++it)
        if (it.name().rfind("autocalib_", 0) == 0 && it.name().find(".xml") == it.name().size() - 4)
            return it.path().toString();
    return "";
}

inline pb::SuccessResponse Respond(GuiOperator& gui, const std::string& answer)
{
    pb::CommandRespond respond;
    respond.set_response(answer);
    return gui.Command(pb::mc_CommandRespond, respond);
}

}  // namespace realcore
