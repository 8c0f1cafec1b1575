// One measurement of a moment made by the real core on the simulated devices of a data folder, as the
// operator makes it: hardware up, measure, stop, quit.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "GuiOperator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace realcore {

struct MeasuredMoment {
    std::string measurementFolder;  // empty when the core made none
    std::string coreOutput;         // what the core printed, its log included
};

// The steps a second that the simulated trolley makes at least when its card thread gets the processor
// (some 3.6 at its 0.9 m/s). A busy machine slows it: a moment lasts until it made as many steps as its time
// makes at that pace, so that its files hold what such a moment holds (steps, events) whatever the load.
constexpr int64_t kSimulatedStepsPerSecond = 3;

inline int64_t StepsOfAMoment(std::chrono::milliseconds time)
{
    return std::max<int64_t>(1, kSimulatedStepsPerSecond * time.count() / 1000);
}

inline MeasuredMoment MeasureAMoment(const CoreDataFolder& folder,
                                     std::chrono::milliseconds time = std::chrono::seconds(1))
{
    MeasuredMoment moment;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.MeasureFor(time, StepsOfAMoment(time));
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    moment.coreOutput = core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    if (!measurements.empty())
        moment.measurementFolder = measurements.back();
    return moment;
}

}  // namespace realcore
