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

}  // namespace realcore
