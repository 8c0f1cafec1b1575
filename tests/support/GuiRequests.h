// The GUI requests that several end-to-end tests send as an operator would, each built the one way a GUI
// builds it, so that a test reads as the operator's steps.
#pragma once

#include "GuiOperator.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The steps of the opened measurement as its info reports them (-1 without the track signal). The info binds its
// signals for the ranges a GUI asks for after it.
inline int OpenedSteps(GuiOperator& gui)
{
    const auto info = gui.Client().Ask<pb::ResponseMeasurementInfo>(
        pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo);
    for (const pb::SignalInfo& signal : info.signalinfo())
        if (signal.signalkey().signalid() == "ln")
            return static_cast<int>(signal.numberofsamples());
    return -1;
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

// A track event as a GUI writes one: the symbol, origin 2 (the operator) and the description.
inline std::string TrackEvent(const std::string& symbol, const std::string& description)
{
    return "<Event><Symbol>" + symbol + "</Symbol><Origin>2</Origin><Description>" + description +
           "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
}

inline pb::SuccessResponse InsertEvents(GuiOperator& gui, const std::vector<std::string>& xmls)
{
    pb::CommandInsertTrackEvents command;
    for (const std::string& xml : xmls)
        command.add_trackeventsxml(xml);
    return gui.Command(pb::mc_CommandInsertTrackEvents, command);
}

// The value the core gives a custom data key ("events": the event list of the measurement), "" without one.
inline std::string CustomData(GuiOperator& gui, const std::string& key)
{
    pb::RequestCustomData request;
    request.add_keys(key);
    const auto reply =
        gui.Client().Ask<pb::ResponseCustomData>(pb::mc_RequestCustomData, request, pb::mc_ResponseCustomData);
    for (const pb::KeyValue& entry : reply.data())
        if (entry.key() == key)
            return entry.value();
    return "";
}

// Presses Pause (pause true) or Resume, sent again while the core refuses it (the change before still under way),
// then polls the status until the run is paused or running as asked; false when it never got there within the
// time.
inline bool SetPaused(GuiOperator& gui, bool pause, int timeoutMs = GuiOperator::kStateTimeoutMs)
{
    pb::CommandPauseMeasurement command;
    command.set_pause(pause);
    if (!gui.CommandUntilAccepted(pb::mc_CommandPauseMeasurement, command, timeoutMs).wasactionsuccessful())
        return false;
    const pb::MeasurementState wanted = pause ? pb::measurementPaused : pb::measurementRunning;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const pb::ResponseStatus status = gui.Status();
        if (status.has_corestatemeasuring() && status.corestatemeasuring().measurementstate() == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Polls the status a while, so that a notice the core sent, a second one of a kind included, has reached the
// operator.
inline void LetNoticesArrive(GuiOperator& gui)
{
    for (int poll = 0; poll < 10; ++poll) {
        gui.Status();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace realcore
