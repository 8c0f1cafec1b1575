// The operator's GUI as the end-to-end tests play it against a real core: it connects (retrying while the
// core starts), polls the status, waits for states with a bound, sends the state commands and keeps every
// notification the core reported, so that a test can say what the operator was told.
#pragma once

#include "CoreProcess.h"

#include "threads/FakeGuiClient.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace realcore {

namespace pb = zav::protobuf;

class GuiOperator {
public:
    static constexpr int kConnectTimeoutMs = 60000;
    static constexpr int kStateTimeoutMs = 60000;
    // How long a quit may take to end the process: a generous limit, since under the sanitizers the end is a
    // leak check of the whole heap, slow on a busy machine; a core that ends returns at once.
    static constexpr int kExitTimeoutMs = 60000;

    // Connects and waits while the core boots: its GUI server answers before the state machine has left
    // Init, and a command sent then is refused, as a real GUI that does not poll first would see.
    explicit GuiOperator(CoreProcess& core) : m_core(core)
    {
        Connect();
        if (IsConnected())
            WaitWhileBooting();
    }

    bool IsConnected() const { return m_client != nullptr; }
    guitest::FakeGuiClient& Client() { return *m_client; }

    pb::ResponseStatus Status()
    {
        pb::ResponseStatus status =
            m_client->Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus);
        Remember(status.messages());
        return status;
    }
    pb::ResponseOfflineState OfflineState()
    {
        pb::ResponseOfflineState state = m_client->Ask<pb::ResponseOfflineState>(
            pb::mc_RequestOfflineState, pb::RequestOfflineState(), pb::mc_ResponseOfflineState);
        Remember(state.messages());
        return state;
    }

    // The state's name as the status message spells it after "coreState": "HWStandby", "HWUp", "Measuring"...
    static std::string StateOf(const pb::ResponseStatus& status)
    {
        std::vector<const google::protobuf::FieldDescriptor*> fields;
        status.GetReflection()->ListFields(status, &fields);
        const std::string prefix = "coreState";
        for (const auto* field : fields)
            if (field->name().rfind(prefix, 0) == 0)
                return field->name().substr(prefix.size());
        return "Unknown";
    }
    std::string State() { return StateOf(Status()); }

    // Polls until the state is reached; false (and a test failure naming the last state) after the time.
    bool WaitForState(const std::string& wanted, int timeoutMs = kStateTimeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string current;
        for (;;) {
            current = State();
            if (current == wanted)
                return true;
            if (std::chrono::steady_clock::now() >= deadline || !m_core.IsRunning())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the core did not reach " << wanted << "; it is in " << current << "; notifications:\n"
                      << NotificationText();
        return false;
    }

    pb::SuccessResponse Command(int code, const google::protobuf::MessageLite& command)
    {
        return m_client->Ask<pb::SuccessResponse>(code, command, pb::mc_SuccessResponse);
    }
    // Sends the command again while the core refuses it (a state change still in progress, as after an
    // error, which the status shows as the state it returns to); the last answer.
    pb::SuccessResponse CommandUntilAccepted(int code, const google::protobuf::MessageLite& command,
                                             int timeoutMs = kStateTimeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pb::SuccessResponse answer = Command(code, command);
        while (!answer.wasactionsuccessful() && std::chrono::steady_clock::now() < deadline && m_core.IsRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            answer = Command(code, command);
        }
        return answer;
    }
    // A command that must be accepted.
    void Accepted(int code, const google::protobuf::MessageLite& command, const std::string& name)
    {
        const pb::SuccessResponse answer = Command(code, command);
        EXPECT_TRUE(answer.wasactionsuccessful())
            << name << " refused: " << (answer.has_failurereason() ? answer.failurereason().msgid() : "");
    }

    void HwUp()
    {
        ASSERT_TRUE(WaitForState("HWStandby"));
        Accepted(pb::mc_CommandHWUp, pb::CommandHWUp(), "CommandHWUp");
        ASSERT_TRUE(WaitForState("HWUp"));
    }
    static pb::CommandStartMeasurement ContinuousStart()
    {
        pb::CommandStartMeasurement start;
        pb::UserInfo* user = start.mutable_userinfo();
        user->set_name("Operator");
        user->set_note("End-to-end test");
        user->set_kilometrage(1);
        user->set_orientation(1);
        user->set_startkm(0.0);
        start.set_measurementmode(pb::continuous);
        return start;
    }
    void StartMeasurement(const pb::CommandStartMeasurement& start = ContinuousStart())
    {
        Accepted(pb::mc_CommandStartMeasurement, start, "CommandStartMeasurement");
        ASSERT_TRUE(WaitForState("Measuring"));
    }
    void StopMeasurement()
    {
        Accepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), "CommandStopMeasurement");
        ASSERT_TRUE(WaitForState("HWUp"));
    }
    // A measurement of the given time and of at least minimumSteps steps (the simulated trolley moves only
    // as fast as a busy machine lets its card thread run): start, wait, stop, back in HW up.
    template <typename Rep, typename Period>
    void MeasureFor(std::chrono::duration<Rep, Period> time, int64_t minimumSteps = 0)
    {
        StartMeasurement();
        std::this_thread::sleep_for(time);
        if (minimumSteps > 0) {
            EXPECT_TRUE(WaitForStepRecords(minimumSteps))
                << "the measurement made fewer than " << minimumSteps << " steps";
        }
        StopMeasurement();
    }
    void OpenMeasurement(const std::string& path)
    {
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(path);
        Accepted(pb::mc_CommandOpenMeasurement, open, "CommandOpenMeasurement");
    }
    // Polls until the running measurement's main domain ("TVK") holds a step record; false after the time.
    bool WaitForAStepRecord(int timeoutMs = kStateTimeoutMs) { return WaitForStepRecords(1, timeoutMs); }
    // Polls until the running measurement's main domain has made `steps` step records; false after the time.
    bool WaitForStepRecords(int64_t steps, int timeoutMs = kStateTimeoutMs)
    {
        return WaitForRecords("TVK", "km", steps, timeoutMs);
    }
    // Polls until the running measurement's domain has made `records` records of the signal (the point
    // measurement's domain one a point measurement); false after the time.
    bool WaitForRecords(const std::string& domain, const std::string& signal, int64_t records,
                        int timeoutMs = kStateTimeoutMs)
    {
        pb::RequestBufferedSignalRanges request;
        pb::SignalKey* key = request.add_signalkeys();
        key->set_domain(domain);
        key->set_signalid(signal);
        key->set_israwdata(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && m_core.IsRunning()) {
            const auto ranges = m_client->Ask<pb::ResponseBufferedSignalDataRanges>(
                pb::mc_RequestBufferedSignalRanges, request, pb::mc_ResponseBufferedSignalDataRanges);
            // "No valid value" arrives as index 2^64-1.
            if (ranges.signaldataranges_size() == 1 &&
                static_cast<int64_t>(ranges.signaldataranges(0).stopindex()) >= records - 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Quit, then the core's exit code (CoreProcess::kNotEnded when it did not end within the time).
    int Quit(int exitTimeoutMs = kExitTimeoutMs)
    {
        m_client->Send(pb::mc_CommandQuit, pb::CommandQuit());
        return m_core.WaitForExit(exitTimeoutMs);
    }

    // Quit, then the time until the core ended this GUI's connection, in milliseconds (-1 when the connection
    // was still open after the client's receive time-out). What the core promises is that its GUI connections
    // end within about a second of the quit; the process's own end (under the sanitizers a leak check of the
    // whole heap, slow on a busy machine) is waited for apart, with WaitForExit.
    int64_t QuitAndTimeTheLinksEnd()
    {
        const auto quit = std::chrono::steady_clock::now();
        m_client->Send(pb::mc_CommandQuit, pb::CommandQuit());
        try {
            guitest::ReceivedFrame frame;
            while (m_client->Receive(frame)) {
            }
        } catch (const Poco::TimeoutException&) {
            return -1;
        } catch (const Poco::Net::NetException&) {
            // A reset ends the connection as well as a close.
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count();
    }

    // Quit, sent again while the core refuses it (a change still in progress after an error); then the exit
    // code as Quit gives it.
    int QuitWhenAccepted(int timeoutMs = kStateTimeoutMs, int exitTimeoutMs = kExitTimeoutMs)
    {
        CommandUntilAccepted(pb::mc_CommandQuit, pb::CommandQuit(), timeoutMs);
        return m_core.WaitForExit(exitTimeoutMs);
    }

    // Every notification the core reported to this operator, as "msgID technical-details" lines.
    const std::vector<std::string>& Notifications() const { return m_notifications; }
    std::string NotificationText() const
    {
        std::string text;
        for (const std::string& line : m_notifications)
            text += "  " + line + "\n";
        return text;
    }
    // Whether a notification from the fromLine-th on (counting every one reported so far) holds the text.
    bool WasTold(const std::string& part, std::size_t fromLine = 0) const
    {
        for (std::size_t i = fromLine; i < m_notifications.size(); ++i)
            if (m_notifications[i].find(part) != std::string::npos)
                return true;
        return false;
    }
    // Polls the status until such a notification arrived; false after the time.
    bool WaitUntilTold(const std::string& part, int timeoutMs = kStateTimeoutMs, std::size_t fromLine = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!WasTold(part, fromLine) && std::chrono::steady_clock::now() < deadline && m_core.IsRunning()) {
            Status();
            if (!WasTold(part, fromLine))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WasTold(part, fromLine);
    }

private:
    void Connect()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline && m_core.IsRunning()) {
            try {
                m_client = std::make_unique<guitest::FakeGuiClient>(m_core.GuiAddress());
                return;
            } catch (const Poco::Exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        FAIL() << "the core does not listen on " << m_core.GuiAddress().toString() << "; its output:\n"
               << m_core.Output();
    }

    void WaitWhileBooting()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateTimeoutMs);
        while (State() == "Booting" && std::chrono::steady_clock::now() < deadline && m_core.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    template <typename Messages>
    void Remember(const Messages& messages)
    {
        for (const pb::MessageFromCore& note : messages) {
            std::string line = note.localizablemessage().msgid();
            if (note.has_maybetechnicaldetails())
                line += " " + note.maybetechnicaldetails().msgid();
            m_notifications.push_back(line);
        }
    }

    CoreProcess& m_core;
    std::unique_ptr<guitest::FakeGuiClient> m_client;
    std::vector<std::string> m_notifications;
};

}  // namespace realcore
