// One measurement of a moment made by the real core on the simulated devices of a data folder, as the
// operator makes it: hardware up, measure, stop, quit.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "GuiOperator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace realcore {

struct MeasuredMoment {
    std::string measurementFolder;  // empty when the core made none
    std::string coreOutput;         // what the core printed, its log included
};

inline MeasuredMoment MeasureAMoment(const CoreDataFolder& folder,
                                     std::chrono::milliseconds time = std::chrono::seconds(1))
{
    MeasuredMoment moment;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(time);
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    moment.coreOutput = core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    if (!measurements.empty())
        moment.measurementFolder = measurements.back();
    return moment;
}

}  // namespace realcore
