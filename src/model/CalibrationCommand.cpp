/*
 * Turns a command code into its fixed text; a number outside the enum yields "Unknown" rather than
 * an error, so an unchecked code can be passed.
 */
#include "CalibrationCommand.h"

std::string CalibrationCommandToText(int32_t code)
{
    switch (code) {
    case CalibrationCommand::None:
        return "None";
    case CalibrationCommand::SetKQCommand:
        return "SetKQCommand";
    case CalibrationCommand::ComputeKCommand:
        return "ComputeKCommand";
    case CalibrationCommand::ComputeQCommand:
        return "ComputeQCommand";
    case CalibrationCommand::CommandSaveCfgZav:
        return "CommandSaveCfgZav";
    default:
        return "Unknown";
    }
}
