// The calibration GUI as the end-to-end tests play it against a real calibration core: it asks the
// calibration status, starts and stops the calibration of a segment and sends the channel commands. Any
// number of them may talk to one core, each on a connection of its own.
#pragma once

#include "GuiOperator.h"
#include "GuiRequests.h"

#include "messages/CalibrationApp.pb.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace realcore {

class CalibrationGui {
public:
    explicit CalibrationGui(CoreProcess& core) : m_core(core), m_operator(core) {}

    bool IsConnected() const { return m_operator.IsConnected(); }
    GuiOperator& Operator() { return m_operator; }

    pb::ResponseCalibrationStatus Status()
    {
        pb::ResponseCalibrationStatus status = m_operator.Client().Ask<pb::ResponseCalibrationStatus>(
            pb::mc_RequestCalibrationStatus, pb::RequestCalibrationStatus(), pb::mc_ResponseCalibrationStatus);
        for (const pb::MessageFromCore& note : status.messages())
            m_told.push_back(note.localizablemessage().msgid());
        return status;
    }
    // The notifications that the calibration status carried so far.
    const std::vector<std::string>& Told() const { return m_told; }
    // Whether a notification that the calibration status carried so far holds the text.
    bool WasTold(const std::string& part) const
    {
        for (const std::string& line : m_told)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // "Idle", "Starting", "Running", "Stopping" or "None", from the field the answer carries.
    static std::string StateOf(const pb::ResponseCalibrationStatus& status)
    {
        if (status.has_corestateidle())
            return "Idle";
        if (status.has_corestatestarting())
            return "Starting";
        if (status.has_corestaterunning())
            return "Running";
        if (status.has_corestatestopping())
            return "Stopping";
        return "None";
    }

    bool WaitFor(const std::string& wanted, int timeoutMs = GuiOperator::kStateTimeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string current;
        for (;;) {
            current = StateOf(Status());
            if (current == wanted)
                return true;
            if (std::chrono::steady_clock::now() >= deadline || !m_core.IsRunning())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the calibration core did not reach " << wanted << "; it is " << current;
        return false;
    }

    pb::SuccessResponse Start(const std::string& segment = "TVK")
    {
        pb::CommandStartCalibration start;
        start.set_segment(segment);
        start.set_calibration("");
        return m_operator.Command(pb::mc_CommandStartCalibration, start);
    }
    pb::SuccessResponse Stop() { return m_operator.Command(pb::mc_CommandStopCalibration, pb::CommandStopCalibration()); }
    // A start or a stop, sent again while the core is still on its way to the state it follows on from (the
    // answers already show the state requested).
    pb::SuccessResponse StartWhenAccepted(const std::string& segment = "TVK")
    {
        pb::CommandStartCalibration start;
        start.set_segment(segment);
        start.set_calibration("");
        return m_operator.CommandUntilAccepted(pb::mc_CommandStartCalibration, start);
    }
    pb::SuccessResponse StopWhenAccepted()
    {
        return m_operator.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    }
    pb::SuccessResponse SetKQ(const std::string& symbol, double k, double q)
    {
        pb::SetKQCommand command;
        command.set_symbol(symbol);
        command.set_k(k);
        command.set_q(q);
        return m_operator.Command(pb::mc_SetKQCommand, command);
    }
    pb::SuccessResponse ComputeK(const std::string& symbol, double value)
    {
        pb::ComputeKCommand command;
        command.set_symbol(symbol);
        command.set_value(value);
        return m_operator.Command(pb::mc_ComputeKCommand, command);
    }
    pb::SuccessResponse ComputeQ(const std::string& symbol, double value)
    {
        pb::ComputeQCommand command;
        command.set_symbol(symbol);
        command.set_value(value);
        return m_operator.Command(pb::mc_ComputeQCommand, command);
    }
    pb::SuccessResponse SetNotes(const std::string& note) { return SendNotes(m_operator, "SetCalibrationNotes", note); }
    pb::SuccessResponse Save() { return m_operator.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav()); }

    // The first channel that the idle core offers for calibration in the segment.
    std::string FirstChannel(const std::string& segment = "TVK")
    {
        const pb::ResponseCalibrationStatus status = Status();
        for (const pb::SegmentDescription& description : status.corestateidle().segmentdescriptions())
            if (description.name() == segment && description.calibrationlists_size() > 0 &&
                description.calibrationlists(0).brxchanneldescriptions_size() > 0)
                return description.calibrationlists(0).brxchanneldescriptions(0).symbol();
        return "";
    }

private:
    CoreProcess& m_core;
    GuiOperator m_operator;
    std::vector<std::string> m_told;
};

inline std::string ReasonOf(const pb::SuccessResponse& answer)
{
    return answer.has_failurereason() ? answer.failurereason().msgid() : "";
}

}  // namespace realcore
