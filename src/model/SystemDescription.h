// What a GUI is told of the measuring system and of its user: the measuring software, the hardware boards
// and the user information of the configuration, copied whole at one moment. The data thread, the device
// threads and a starting GUI change these while other GUIs ask for them; a copy is what a GUI encodes.
#pragma once

#include "MeasHWBoard.h"
#include "SWVersion.h"

#include <cstdint>
#include <string>
#include <vector>

struct CSystemDescription {
    CSWVersion measSW;
    std::vector<CMeasHWBoard> boards;
    // The user information.
    std::string name, note;
    std::string lineName, lineCode, lineDescription, lineTrack;
    int32_t kilometrage = 0, orientation = 0, singleLine = 0;
    double startKm = 0.0;  // metres
};
