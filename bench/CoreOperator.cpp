/*
 * Each operation here is one request and one answer over the shared GuiLink, with the answer's
 * code checked before its bytes are parsed. State changes take two steps: Command learns whether
 * the core accepted, then WaitFor polls the status until the new state shows. HwUp must succeed
 * before StartMeasurement, and StopMeasurement leads back to the state that HwUp reached. The
 * class keeps no state beyond the link, so every answer about the core is asked for afresh.
 */
#include "CoreOperator.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace pb = zav::protobuf;

namespace {

constexpr double kStatePollSeconds = 0.05;

using Clock = std::chrono::steady_clock;

// The cast is needed because a duration in double seconds does not convert implicitly to the
// clock's integer ticks.
Clock::time_point DeadlineIn(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ListFields returns only the fields that are set, so the state is read from the name of the first
// set field with the prefix: "coreStateHWUp" gives "HWUp". The names that WaitFor compares thus
// come from the message schema, and renaming a field there changes them.
std::string StateOf(const pb::ResponseStatus& status)
{
    const std::string prefix = "coreState";
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    status.GetReflection()->ListFields(status, &fields);
    for (const auto* field : fields)
        if (field->name().rfind(prefix, 0) == 0)
            return field->name().substr(prefix.size());
    return "unknown";
}

pb::CommandStartMeasurement ContinuousStart()
{
    pb::CommandStartMeasurement start;
    pb::UserInfo* user = start.mutable_userinfo();
    user->set_name("Bench");
    user->set_note("Simulated run");
    user->set_kilometrage(1);
    user->set_orientation(1);
    user->set_startkm(0.0);
    start.set_measurementmode(pb::continuous);
    return start;
}

}  // namespace

// A failed exchange, a wrong answer code and unparsable bytes all give "no answer", which WaitFor
// takes as final. A status without a state field gives "unknown" instead, and polling goes on.
std::string CoreOperator::State()
{
    uint16_t code = 0;
    std::string answer;
    pb::ResponseStatus status;
    if (!m_link.Exchange(pb::mc_RequestStatus, pb::RequestStatus(), code, answer) || code != pb::mc_ResponseStatus ||
        !status.ParsePartialFromString(answer))
        return "no answer";
    return StateOf(status);
}

// The state is compared before the deadline, so even a limit of 0 gets one poll, and a state
// reached on the last poll still counts.
bool CoreOperator::WaitFor(const std::string& wanted, double seconds)
{
    const auto deadline = DeadlineIn(seconds);
    std::string state;
    for (;;) {
        state = State();
        if (state == wanted)
            return true;
        if (state == "no answer" || Clock::now() >= deadline)
            break;
        Pause(kStatePollSeconds);
    }
    std::fprintf(stderr, "core bench: the core did not reach %s; it is in %s\n", wanted.c_str(), state.c_str());
    return false;
}

// The answer message is touched only after the exchange succeeded and the code matched; until then
// it keeps what the caller had in it.
bool CoreOperator::Ask(int code, const google::protobuf::MessageLite& request, int answerCode,
                       google::protobuf::MessageLite& answer)
{
    uint16_t code16 = 0;
    std::string bytes;
    return m_link.Exchange(static_cast<uint16_t>(code), request, code16, bytes) && code16 == answerCode &&
           answer.ParsePartialFromString(bytes);
}

bool CoreOperator::Command(int code, const google::protobuf::MessageLite& message)
{
    uint16_t answerCode = 0;
    std::string answer;
    pb::SuccessResponse response;
    const bool accepted = m_link.Exchange(static_cast<uint16_t>(code), message, answerCode, answer) &&
                          answerCode == pb::mc_SuccessResponse && response.ParsePartialFromString(answer) &&
                          response.wasactionsuccessful();
    // When the exchange failed or another code came back, the response is still empty, so
    // has_failurereason() is false and only the command's code is printed.
    if (!accepted)
        std::fprintf(stderr, "core bench: the core refused the command of code %d%s%s\n", code,
                     response.has_failurereason() ? ": " : "",
                     response.has_failurereason() ? response.failurereason().msgid().c_str() : "");
    return accepted;
}

// The stop index is that of the last step, counted from 0, so 26 means 27 steps. A failed request
// also gives 0, which callers cannot tell from a measurement without steps.
int64_t CoreOperator::StepsMade()
{
    pb::RequestBufferedSignalRanges request;
    pb::SignalKey* key = request.add_signalkeys();
    key->set_domain("TVK");
    key->set_signalid("km");
    key->set_israwdata(false);
    uint16_t code = 0;
    std::string answer;
    pb::ResponseBufferedSignalDataRanges ranges;
    if (!m_link.Exchange(pb::mc_RequestBufferedSignalRanges, request, code, answer) ||
        code != pb::mc_ResponseBufferedSignalDataRanges || !ranges.ParsePartialFromString(answer) ||
        ranges.signaldataranges_size() != 1)
        return 0;
    // "No step yet" arrives as index 2^64-1, which is -1 as a signed count.
    return static_cast<int64_t>(ranges.signaldataranges(0).stopindex()) + 1;
}

// Unlike WaitFor, a broken link does not end this wait early: it reads as 0 steps until the
// deadline. The count may already be past the wanted one on return, by what the core made during a
// pause.
bool CoreOperator::WaitForSteps(int64_t steps, double seconds, double pollSeconds)
{
    const auto deadline = DeadlineIn(seconds);
    while (StepsMade() < steps) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "core bench: the measurement made fewer than %lld steps in %g s\n",
                         static_cast<long long>(steps), seconds);
            return false;
        }
        Pause(pollSeconds);
    }
    return true;
}

// Each of the two waits gets the full limit, so with 60 s the waiting may add up to 120 s. The
// command is sent only once HWStandby has been seen.
bool CoreOperator::HwUp(double seconds)
{
    return WaitFor("HWStandby", seconds) && Command(pb::mc_CommandHWUp, pb::CommandHWUp()) && WaitFor("HWUp", seconds);
}

bool CoreOperator::StartMeasurement(double seconds)
{
    return Command(pb::mc_CommandStartMeasurement, ContinuousStart()) && WaitFor("Measuring", seconds);
}

bool CoreOperator::StopMeasurement(double seconds)
{
    return Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement()) && WaitFor("HWUp", seconds);
}

bool CoreOperator::EndCore(realcore::CoreLauncher& core, bool played, const char* failure, const std::string& log,
                           double seconds)
{
    // The quit's own result is not used, since the exit code below decides.
    if (played)
        Command(pb::mc_CommandQuit, pb::CommandQuit());
    else
        core.Kill(SIGTERM);
    const int exitCode = core.WaitForExit(static_cast<int>(seconds * 1000));
    // After a part that failed, the result is false even if the core ends with 0 on SIGTERM.
    if (played && exitCode == 0)
        return true;
    std::fprintf(stderr, "core bench: %s, the core ended with %d (log %s)\n", failure, exitCode, log.c_str());
    return false;
}
