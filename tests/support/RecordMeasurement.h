// A measurement recorded the way an operator makes one: a measurement core on the data folder with the
// simulated devices, HW up, a measurement of the given time, Quit.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "GuiOperator.h"

#include <chrono>
#include <string>

namespace realcore {

// The path of the newest measurement folder afterwards; empty when none was made.
inline std::string RecordMeasurement(const CoreDataFolder& folder, std::chrono::seconds time = std::chrono::seconds(1))
{
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(time);
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    return measurements.empty() ? std::string() : measurements.back();
}

}  // namespace realcore
