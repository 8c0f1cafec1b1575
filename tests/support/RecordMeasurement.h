// A measurement recorded the way an operator makes one: a measurement core on the data folder with the
// simulated devices, HW up, a measurement of the given time, Quit.
#pragma once

#include "MeasuredMoment.h"

#include <chrono>
#include <string>

namespace realcore {

// The path of the newest measurement folder afterwards; empty when none was made.
inline std::string RecordMeasurement(const CoreDataFolder& folder, std::chrono::seconds time = std::chrono::seconds(1))
{
    return MeasureAMoment(folder, time).measurementFolder;
}

}  // namespace realcore
