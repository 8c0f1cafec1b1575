// The GUI requests that several end-to-end tests send as an operator would, each built the one way a GUI
// builds it, so that a test reads as the operator's steps.
#pragma once

#include "GuiOperator.h"

#include <string>

namespace realcore {

// The reason a refused request gave ("" when it was accepted).
inline std::string Reason(const pb::SuccessResponse& answer)
{
    return answer.has_failurereason() ? answer.failurereason().msgid() : "";
}

// Re-evaluates the measurement in folder (a name or a path) with the operator's usual start values.
inline pb::SuccessResponse ReEvaluate(GuiOperator& gui, const std::string& folder)
{
    pb::CommandReEvaluate command;
    command.set_reevaluatefilename(folder);
    command.mutable_userinfo()->CopyFrom(GuiOperator::ContinuousStart().userinfo());
    return gui.Command(pb::mc_CommandReEvaluate, command);
}

inline pb::SuccessResponse Open(GuiOperator& gui, const std::string& folder)
{
    pb::CommandOpenMeasurement command;
    command.set_measurementpath(folder);
    return gui.Command(pb::mc_CommandOpenMeasurement, command);
}

// A notes command ("SetMeasurementNotes", "SetCalibrationNotes"): the GUI's custom command with one parameter.
inline pb::SuccessResponse SendNotes(GuiOperator& gui, const std::string& commandId, const std::string& notes)
{
    pb::CustomCommand command;
    command.set_commandid(commandId);
    pb::KeyValue* parameter = command.add_parameters();
    parameter->set_key("notes");
    parameter->set_value(notes);
    return gui.Command(pb::mc_CustomCommand, command);
}

inline pb::SuccessResponse SetNotes(GuiOperator& gui, const std::string& notes)
{
    return SendNotes(gui, "SetMeasurementNotes", notes);
}

}  // namespace realcore
