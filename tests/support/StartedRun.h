// A measurement started by the operator's GUI and under way: the tests that change the data folder behind a
// running measurement's back start it so.
#pragma once

#include "CoreDataFolder.h"
#include "CoreView.h"
#include "GuiOperator.h"

#include <string>

namespace realcore {

// Takes the hardware up, starts a measurement and waits for its first step record; the measurement's name, or
// "" when it got no name or no step.
inline std::string StartRunUntilAStep(GuiOperator& gui, const CoreDataFolder& folder)
{
    gui.HwUp();
    gui.StartMeasurement();
    const std::string name = CoreView::Take(gui, folder, false).measurementName;
    if (name.empty() || !gui.WaitForAStepRecord())
        return "";
    return name;
}

// The first run of a fresh data folder: the GUI connected, the hardware up and a measurement started; its folder
// in measurement. Called under ASSERT_NO_FATAL_FAILURE.
inline void StartTheFolderFirstRun(GuiOperator& gui, const CoreDataFolder& folder, std::string& measurement)
{
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
    ASSERT_EQ(1u, folder.Measurements().size());
    measurement = folder.Measurements()[0];
}

// Takes the hardware up and starts a measurement that the core accepts and whose start then fails (no room for its
// header, a folder that is not the run's); whether the operator was told within the time and the core is back in HW
// up.
inline bool StartThatFails(GuiOperator& gui, int toldWithinMs,
                           const pb::CommandStartMeasurement& start = GuiOperator::ContinuousStart())
{
    gui.HwUp();
    gui.Accepted(pb::mc_CommandStartMeasurement, start, "CommandStartMeasurement");
    return gui.WaitUntilTold("Error during start of measurement!", toldWithinMs) && gui.WaitForState("HWUp");
}

}  // namespace realcore
