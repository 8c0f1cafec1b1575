// The two measurements that the batch and evaluation figures read, recorded in the same run by one
// measurement core on the shipped simulation (its cameras see no rail), with the simulated trolley made fast
// so that a measurement of 1000 steps and more is made in well under a minute.
#pragma once

#include "BenchDataFolder.h"
#include "CoreFigures.h"

#include <string>

struct RecordedMeasurements {
    std::string shortMeasurement;  // settings.shortSteps steps
    std::string longMeasurement;   // settings.longSteps steps
};

// Both measurements, one after the other; false, saying so on standard error, when the core did not make them.
bool RecordMeasurements(const CoreBenchSettings& settings, const BenchDataFolder& folder,
                        RecordedMeasurements& recorded);
