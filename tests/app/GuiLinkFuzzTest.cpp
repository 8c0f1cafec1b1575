// Fuzz run of the real program's GUI link, in measurement and evaluation mode: a few thousand frames of
// every code, the seeds of GuiFrameSeeds.h sent as they are and mutated (bits flipped, cut short, bytes
// appended, payloads replaced by random bytes, two seeds spliced, now and then an oversized header or a
// frame sent in pieces). The core must neither crash (the sanitizer build runs it in CI) nor stop
// answering; once the core has served the fuzzer's last connection to its end, a careful GUI still runs a
// measurement (or opens the evaluation) and the core quits at once. The run is bounded in time; TVK_FUZZ_SEED repeats a run, TVK_FUZZ_FRAMES changes its
// size.
#include "GuiFrameSeeds.h"
#include "support/RealCore.h"
#include "support/SeededRandom.h"

#include <chrono>
#include <iostream>
#include <map>
#include <cstdlib>
#include <thread>

using namespace realcore;
using guifuzz::SeedFrame;

namespace {

const int kDefaultFramesPerMode = 2500;
const int kTimeBudgetPerModeMs = 12000;
// A reply that takes longer belongs to a command that waits for a state (open, close): the fuzzer moves on.
const int kReplyWaitMs = 1000;
const std::uint32_t kOversizedPayloadBytes = 1000000;
// The fuzzer's last connection ends only when the core has served every frame sent on it: frames the core has
// not answered within kReplyWaitMs wait behind a command that waits for a state (at most 20 s each).
const int kLastConnectionServedMs = 180000;

int FromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoi(text) : fallback;
}

class FrameMutator {
public:
    explicit FrameMutator(unsigned seedOffset) : m_random(seedOffset), m_seeds(guifuzz::GuiFrameSeeds()) {}

    // One frame with a consistent length field, except for an occasional oversized header.
    std::string Next()
    {
        const SeedFrame& seed = m_seeds[Pick(m_seeds.size())];
        std::string payload = seed.payload;
        switch (Pick(8)) {
        case 0:
        case 1:
            break;  // as it is
        case 2:
            m_random.Flip(payload, 0, payload.size(), 1 + Pick(8));
            break;
        case 3:
            payload.resize(Pick(payload.size() + 1));
            break;
        case 4:
            payload += m_random.Bytes(1 + Pick(40));
            break;
        case 5:
            payload = m_random.Bytes(Pick(300));
            break;
        case 6:
            payload += m_seeds[Pick(m_seeds.size())].payload;
            break;
        default:
            if (Pick(20) == 0)
                return FakeGuiClientHeader(kOversizedPayloadBytes + static_cast<std::uint32_t>(Pick(1000)), seed.code);
            break;
        }
        return FakeGuiClientHeader(static_cast<std::uint32_t>(payload.size()), seed.code) + payload;
    }
    std::size_t Pick(std::size_t bound) { return m_random.Pick(bound); }

private:
    static std::string FakeGuiClientHeader(std::uint32_t payloadBytes, std::uint16_t code)
    {
        return guitest::FakeGuiClient::Header(payloadBytes, code);
    }

    SeededRandom m_random;
    std::vector<SeedFrame> m_seeds;
};

struct FuzzFigures {
    int frames = 0;
    int connections = 0;
    int unanswered = 0;
    // Whether the core served the last connection to its end before the fuzzer left it.
    bool lastConnectionServed = true;
    // The slowest answer of each code, in milliseconds: where the fuzz run spends its time.
    std::map<int, int64_t> slowestMs;

    void Print(const char* mode) const
    {
        std::cout << "fuzz (" << mode << "): " << frames << " frames over " << connections << " connections, "
                  << unanswered << " not answered within " << kReplyWaitMs << " ms; slowest answers:";
        for (const auto& entry : slowestMs)
            if (entry.second >= 50)
                std::cout << " " << entry.first << ":" << entry.second << "ms";
        std::cout << std::endl;
    }
};

// Sends frames until the count or the time budget is reached; reconnects whenever the core closes the link.
FuzzFigures Fuzz(CoreProcess& core, FrameMutator& mutator, int frames)
{
    FuzzFigures figures;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeBudgetPerModeMs);
    std::unique_ptr<guitest::FakeGuiClient> client;
    while (figures.frames < frames && std::chrono::steady_clock::now() < deadline && core.IsRunning()) {
        try {
            if (client == nullptr) {
                client = std::make_unique<guitest::FakeGuiClient>(core.GuiAddress());
                ++figures.connections;
            }
            const std::string frame = mutator.Next();
            const int code = static_cast<unsigned char>(frame[4]) * 256 + static_cast<unsigned char>(frame[5]);
            const auto sentAt = std::chrono::steady_clock::now();
            if (mutator.Pick(10) == 0) {
                const std::size_t cut = mutator.Pick(frame.size());
                client->SendRaw(frame.substr(0, cut));
                client->SendRaw(frame.substr(cut));
            } else {
                client->SendRaw(frame);
            }
            ++figures.frames;
            const bool answered = client->FrameArrivesWithin(kReplyWaitMs);
            int64_t& slowest = figures.slowestMs[code];
            slowest = std::max<int64_t>(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - sentAt)
                                                     .count());
            if (!answered) {
                ++figures.unanswered;
                continue;
            }
            // Every reply that is there now; a closed link means a new connection for the next frame.
            while (client->FrameArrivesWithin(0)) {
                guitest::ReceivedFrame reply;
                if (!client->Receive(reply)) {
                    client.reset();
                    break;
                }
            }
        } catch (const Poco::Exception&) {
            client.reset();
        }
    }
    // Frames still queued at the core would otherwise be served while the careful GUI works (a stop, a pause,
    // an open, a re-evaluation arriving in the middle of its measurement).
    if (client != nullptr) {
        try {
            figures.lastConnectionServed = client->FinishSending(kLastConnectionServedMs) >= 0;
        } catch (const Poco::Exception&) {
            // A connection that breaks has been given up by the core.
        }
    }
    return figures;
}

constexpr long long kQuitBoundMs = 4500;
constexpr int kExitTimeoutMs = 60000;

void ExpectQuitPromptly(GuiOperator& gui, CoreProcess& core)
{
    // Some poll periods of the console loop and the GUI connections; never a stalled send's time-out of 5 s
    // that a fuzzed connection left behind. The process's end is no part of the promise: under the
    // sanitizers it checks the whole heap for leaks, which a busy machine slows at will.
    const int64_t linkEndMs = gui.QuitAndTimeTheLinksEnd();
    EXPECT_GE(linkEndMs, 0) << "the core kept the GUI's connection open";
    EXPECT_LT(linkEndMs, kQuitBoundMs) << core.Output();
    EXPECT_EQ(0, core.WaitForExit(kExitTimeoutMs)) << core.Output();
}

// From whatever state the fuzzer left, to HW up, the way a careful GUI gets there: it looks at the state,
// asks for the next step and looks again. The core has served every request of the fuzzer, but what one
// started may still be on its way (a pause or resume, an open, a recalculation that ends in an error on a
// damaged or missing header, the return from that error) and the core refuses other requests until it is
// done, while the status shows only the state it is in: so the GUI asks again, within a bound that a core
// which never becomes usable again still fails.
bool ReachHwUpWithin(GuiOperator& gui, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string state;
    for (;;) {
        const pb::ResponseStatus status = gui.Status();
        state = GuiOperator::StateOf(status);
        if (state == "HWUp")
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        if (state == "HWStandby") {
            gui.Command(pb::mc_CommandHWUp, pb::CommandHWUp());
        } else if (state == "Measuring") {
            // A paused run resumes before it stops.
            if (status.corestatemeasuring().measurementstate() == pb::measurementPaused) {
                pb::CommandPauseMeasurement resume;
                resume.set_pause(false);
                gui.Command(pb::mc_CommandPauseMeasurement, resume);
            } else {
                gui.Command(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << "the core did not come to HW up after the fuzz run; it is in " << state;
    return false;
}

// A measurement of a second from HW up; the start is asked again while a request of the fuzzer that the
// status does not show is still on its way.
void MeasureASecond(GuiOperator& gui)
{
    const pb::SuccessResponse start =
        gui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, GuiOperator::ContinuousStart());
    ASSERT_TRUE(start.wasactionsuccessful())
        << "CommandStartMeasurement refused: " << (start.has_failurereason() ? start.failurereason().msgid() : "");
    ASSERT_TRUE(gui.WaitForState("Measuring"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    gui.StopMeasurement();
}

void ExpectAlive(CoreProcess& core)
{
    ASSERT_TRUE(core.IsRunning()) << "the core ended with " << core.WaitForExit(0) << "; its output:\n"
                                  << core.Output();
}

class GuiLinkFuzzTest : public ::testing::Test {
protected:
    int Frames() const { return FromEnvironment("TVK_FUZZ_FRAMES", kDefaultFramesPerMode); }
};

}  // namespace

TEST_F(GuiLinkFuzzTest, MeasurementCoreSurvivesAndStillMeasures)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    {
        // Only to see the core ready; its connection ends here, so the careful GUI below never waits for
        // a connection thread while the fuzzer's may still be busy.
        GuiOperator ready(core);
        ASSERT_TRUE(ready.IsConnected());
        ASSERT_TRUE(ready.WaitForState("HWStandby"));
    }

    FrameMutator mutator(0);
    const FuzzFigures figures = Fuzz(core, mutator, Frames());
    figures.Print("measurement");
    EXPECT_TRUE(figures.lastConnectionServed) << "the core did not end the fuzzer's last connection";
    ExpectAlive(core);
    if (HasFatalFailure())
        return;

    GuiOperator careful(core);
    ASSERT_TRUE(careful.IsConnected());
    // An open the fuzzer asked for waits at most 20 s, a recalculation it started ends within seconds.
    ASSERT_TRUE(ReachHwUpWithin(careful, std::chrono::seconds(40)));
    MeasureASecond(careful);
    ExpectQuitPromptly(careful, core);
}

TEST_F(GuiLinkFuzzTest, EvaluationCoreSurvivesAndStillAnswers)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/eval");
    {
        // Only to see the core ready; its connection ends here, so the careful GUI below never waits for
        // a connection thread while the fuzzer's may still be busy.
        GuiOperator ready(core);
        ASSERT_TRUE(ready.IsConnected());
        ASSERT_TRUE(ready.WaitForState("HWStandby"));
    }

    FrameMutator mutator(1);
    const FuzzFigures figures = Fuzz(core, mutator, Frames());
    figures.Print("evaluation");
    EXPECT_TRUE(figures.lastConnectionServed) << "the core did not end the fuzzer's last connection";
    ExpectAlive(core);
    if (HasFatalFailure())
        return;

    GuiOperator careful(core);
    ASSERT_TRUE(careful.IsConnected());
    // No measurement exists in the folder: whatever the fuzzer asked, the core is back where it started.
    EXPECT_TRUE(careful.WaitForState("HWStandby", 25000));
    EXPECT_FALSE(careful.OfflineState().has_openedmeasurement());
    ExpectQuitPromptly(careful, core);
}
