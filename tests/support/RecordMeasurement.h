// A measurement recorded the way an operator makes one: a measurement core on the data folder with the
// simulated devices, HW up, a measurement of the given time, Quit.
#pragma once

#include "FastTrolley.h"
#include "MeasuredMoment.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace realcore {

// The path of the newest measurement folder afterwards; empty when none was made.
inline std::string RecordMeasurement(const CoreDataFolder& folder, std::chrono::seconds time = std::chrono::seconds(1))
{
    return MeasureAMoment(folder, time).measurementFolder;
}

// A measurement of two seconds and at least the given steps on the fast trolley (some 40 steps a second), to which
// the folder's trolley is switched for good. The path of the newest measurement folder afterwards; empty when
// none was made.
inline std::string RecordFastMeasurement(const CoreDataFolder& folder, int64_t steps)
{
    const std::string fault = MakeFolderTrolleyFast(folder);
    EXPECT_TRUE(fault.empty()) << fault;
    if (!fault.empty())
        return "";
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        EXPECT_TRUE(gui.IsConnected());
        if (!gui.IsConnected())
            return "";
        gui.HwUp();
        gui.MeasureFor(std::chrono::seconds(2), steps);
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    const std::vector<std::string> measurements = folder.Measurements();
    return measurements.empty() ? "" : measurements.back();
}

}  // namespace realcore
