// A calibration command: the codes that the channel calibration module exchanges with the GUI connection
// serving the calibration core, with their log texts, and the command itself as it waits in the
// calibration's queue.
#pragma once

#include <cstdint>
#include <string>

class CCalibrationChannelDesc;

struct CalibrationCommand {
    enum Code : int32_t {
        None = 0,
        SetKQCommand = 1,
        ComputeKCommand = 2,
        ComputeQCommand = 3,
        CommandSaveCfgZav = 4,
    };

    int32_t kind = None;
    // Symbol of the channel's signal.
    std::string signal;
    // The new k (SetKQCommand) or the target value (ComputeKCommand, ComputeQCommand).
    double k = 0.0;
    // The new q (SetKQCommand); 0 otherwise.
    double q = 0.0;
    std::string note;
    // The calibration's descriptor of the signal; not owned.
    CCalibrationChannelDesc* descriptor = nullptr;
    // The card sample at which the core accepted the command: it acts once the record of the sample before it is
    // counted, however far behind the card the data thread is (a window of readings ending where the trolley was);
    // -1 where no run's card sample is known, at once.
    int cardSample = -1;
};

// "None", "SetKQCommand", "ComputeKCommand", "ComputeQCommand", "CommandSaveCfgZav"; "Unknown" otherwise.
std::string CalibrationCommandToText(int32_t code);
