// Two GUIs on one real measurement core answer the question an automatic calibration leaves: whichever comes
// first is taken and told success, cfg_zav.xml is as that answer says, and the other answer, sent at the same
// moment, is refused with its reason, as is an answer that comes after the question was answered. Under
// AddressSanitizer a read of a request already answered and freed ends the core with a report.
#include "support/AutomaticCalibration.h"
#include "support/RealCore.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using namespace realcore;

namespace {

constexpr const char* kRejectAutomaticCalibration = "rejectAutoCalibrationResult";
constexpr int kRoundsPerCase = 10;
constexpr const char* kAnsweredAlready = "the question was answered already";

bool Accepts(const std::string& answer)
{
    return answer.find(kAcceptAutomaticCalibration) != std::string::npos;
}

// Releases every waiting thread at once, so that two answers leave together.
class StartingLine {
public:
    explicit StartingLine(int runners) : m_waiting(runners) {}
    void Arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_waiting == 0)
            m_go.notify_all();
        else
            m_go.wait(lock, [this] { return m_waiting == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_go;
    int m_waiting;
};

// Both GUIs answer at the same moment, each on a thread of its own.
std::array<pb::SuccessResponse, 2> AnswerAtOnce(std::array<GuiOperator*, 2> guis, std::array<std::string, 2> answers)
{
    std::array<pb::SuccessResponse, 2> replies;
    StartingLine line(2);
    std::thread other([&] {
        line.Arrive();
        replies[1] = Respond(*guis[1], answers[1]);
    });
    line.Arrive();
    replies[0] = Respond(*guis[0], answers[0]);
    other.join();
    return replies;
}

}  // namespace

TEST(CoreOperatorAnswerTest, OneAnswerOfTwoGuisIsTakenAndEveryOtherIsRefused)
{
    const struct {
        const char* legend;
        std::array<std::string, 2> answers;
    } kCases[] = {{"accept against reject", {kAcceptAutomaticCalibration, kRejectAutomaticCalibration}},
                  {"accept against accept", {kAcceptAutomaticCalibration, kAcceptAutomaticCalibration}}};
    CoreDataFolder folder;
    AllowAutomaticCalibration(folder);
    CoreProcess core(folder, "/meas");
    GuiOperator first(core);
    GuiOperator second(core);
    ASSERT_TRUE(first.IsConnected());
    ASSERT_TRUE(second.IsConnected());
    first.HwUp();
    const std::string original = folder.ReadConfig();
    for (int round = 0; round < kRoundsPerCase; ++round) {
        for (const auto& test : kCases) {
            SCOPED_TRACE(std::string(test.legend) + ", round " + std::to_string(round));
            // Each run starts from the shipped coefficients, so that its result differs from cfg_zav.xml.
            folder.WriteConfig(original);
            const std::string resultPath = RunAutomaticCalibration(first, folder);
            ASSERT_FALSE(resultPath.empty()) << first.NotificationText();
            const std::string result = CoreDataFolder::ReadText(resultPath);
            ASSERT_TRUE(original != result) << "a result that changes nothing shows no answer";
            ASSERT_TRUE(second.WaitForState("RequestUserResponse"));
            EXPECT_NE(std::string::npos, second.Status().corestaterequestuserresponse().message().msgid().find(
                                             "Autocalibration constants"))
                << "both GUIs are shown the report";

            const std::array<pb::SuccessResponse, 2> replies = AnswerAtOnce({&first, &second}, test.answers);
            const int taken = replies[0].wasactionsuccessful() ? 0 : 1;
            const int refused = 1 - taken;
            ASSERT_TRUE(replies[taken].wasactionsuccessful()) << ReasonOf(replies[taken]);
            EXPECT_FALSE(replies[refused].wasactionsuccessful()) << "both answers were told success";
            EXPECT_NE(std::string::npos, ReasonOf(replies[refused]).find(kAnsweredAlready)) << ReasonOf(replies[refused]);
            EXPECT_TRUE((Accepts(test.answers[taken]) ? result : original) == folder.ReadConfig())
                << "cfg_zav.xml is not as the answer taken (" << test.answers[taken] << ") says";
            ASSERT_TRUE(first.WaitForState("HWUp"));

            const std::string settled = folder.ReadConfig();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const pb::SuccessResponse late = Respond(second, kAcceptAutomaticCalibration);
            EXPECT_FALSE(late.wasactionsuccessful()) << "a late answer was told success";
            EXPECT_NE(std::string::npos, ReasonOf(late).find(kAnsweredAlready)) << ReasonOf(late);
            EXPECT_TRUE(settled == folder.ReadConfig()) << "a late answer changed cfg_zav.xml";
            EXPECT_EQ("HWUp", second.State());
            ASSERT_TRUE(core.IsRunning()) << core.Output();
            // The next run's result is found by its name's beginning.
            Poco::File(resultPath).remove();
        }
    }
    EXPECT_EQ(0, first.QuitWhenAccepted()) << core.Output();
}
