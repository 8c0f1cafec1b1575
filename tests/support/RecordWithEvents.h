// A measurement recorded with the operator's events: the real core on the data folder's simulated devices, HW up,
// a few steps, the events inserted, a few steps more, stop, Quit.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "GuiOperator.h"
#include "GuiRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace realcore {

// A measurement of a few steps during which the operator inserted the events; its folder, empty unless the folder
// holds this one measurement alone.
inline std::string RecordWithEvents(const CoreDataFolder& folder, const std::vector<std::string>& events)
{
    const int stopWithinMs = 60000;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    EXPECT_TRUE(gui.IsConnected());
    gui.HwUp();
    gui.StartMeasurement();
    EXPECT_TRUE(gui.WaitForStepRecords(3)) << gui.NotificationText();
    const pb::SuccessResponse accepted = InsertEvents(gui, events);
    EXPECT_TRUE(accepted.wasactionsuccessful()) << Reason(accepted);
    // A point measurement is made from the card samples after its request and placed on a later step: on a
    // busy machine three steps were not always enough for it to reach events.xml before the stop.
    EXPECT_TRUE(gui.WaitForStepRecords(12)) << gui.NotificationText();
    gui.StopMeasurement();
    EXPECT_TRUE(gui.WaitForState("HWUp", stopWithinMs)) << gui.NotificationText();
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    const std::vector<std::string> measurements = folder.Measurements();
    return measurements.size() == 1u ? measurements[0] : "";
}

}  // namespace realcore
