// The core-state choice of the status reports, their time stamps, the notification cursor, the
// re-evaluation progress and the calibration status, called on a trolley connection without a socket.
// An observer that has not acknowledged keeps a requested state pending, as a device thread would.
#include "GuiTestModel.h"
#include "LogLines.h"

#include "threads/TVKUIThread.h"

#include "core/ZavException.h"
#include "model/UserResponse.h"

#include <Poco/Timezone.h>

#include <gtest/gtest.h>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

class StatusReportTest : public ::testing::Test {
protected:
    StatusReportTest() : connection(Poco::Net::StreamSocket(), &world.model) {}

    GuiTestModel& Model() { return world.model; }
    // Each call fills a fresh message, so a state set by an earlier report cannot show up in the
    // has_ checks of a later one.
    pb::ResponseStatus Status()
    {
        pb::ResponseStatus status;
        connection.FillResponseStatus(status);
        return status;
    }
    // Drives the state machine without observers, then lets one observer hold the next request.
    void Reach(std::initializer_list<SystemState> states)
    {
        // Reading the state also drives the machine on, so a few polls carry it through the states
        // in between: HwStart settles at Idle and Start at Measure. This works only while no
        // observer holds the request. A failed assertion leaves only this helper and not the test,
        // which is why callers assert the state they need.
        for (SystemState state : states) {
            ASSERT_TRUE(Model().ChangeState(state)) << SystemStateToText(state);
            for (int poll = 0; poll < 4; ++poll)
                Model().GetState();
        }
    }

    // The connection points into the model of world and is therefore declared after it, so that it
    // is destroyed first.
    LogLines log;
    ModelInFolder world;
    CTVKUIThread connection;
};

}  // namespace

TEST_F(StatusReportTest, RequestedStateWinsOverTheCurrentOne)
{
    Reach({SystemState::HwStart});
    ASSERT_EQ(SystemState::Idle, Model().GetState());
    EXPECT_TRUE(Status().has_corestatehwup());
    // Registered only after the start-up: an observer that never acknowledges would have held that
    // request as well. From here on the model stays at Idle with Start pending, and the report has
    // to follow the pending state.
    Model().RegisterStateObserver("Data");
    ASSERT_TRUE(Model().ChangeState(SystemState::Start));
    const auto status = Status();
    EXPECT_TRUE(status.has_corestatemeasurementstarting());
    EXPECT_FALSE(status.has_corestatehwup());
    EXPECT_TRUE(status.islocalcontrolenabled());
}

TEST_F(StatusReportTest, MeasuringReportsPausedOrRunning)
{
    Reach({SystemState::HwStart, SystemState::Start});
    ASSERT_EQ(SystemState::Measure, Model().GetState());
    EXPECT_EQ(pb::measurementRunning, Status().corestatemeasuring().measurementstate());
    // A paused run is still reported as measuring; only the measurement state inside that report
    // changes.
    Reach({SystemState::Pause});
    EXPECT_EQ(pb::measurementPaused, Status().corestatemeasuring().measurementstate());
    EXPECT_TRUE(connection.IsIdleAfterRunState(SystemState::Idle));
}

// An error that ends the run (a stop that could not write, a failed device) while a thread still measures:
// the run is reported stopping, never measuring again.
TEST_F(StatusReportTest, ARunThatAnErrorEndsIsReportedStoppingNeverMeasuring)
{
    Reach({SystemState::HwStart, SystemState::Start});
    ASSERT_EQ(SystemState::Measure, Model().GetState());
    Model().RegisterStateObserver("Data");
    ASSERT_TRUE(Model().ChangeState(SystemState::Error));
    // The observer has not acknowledged, so Error is requested while the current state is still
    // Measure. Going by the current state alone would report a running measurement.
    ASSERT_EQ(SystemState::Measure, Model().GetState());
    const auto status = Status();
    EXPECT_TRUE(status.has_corestatemeasurementstopping());
    EXPECT_FALSE(status.has_corestatemeasuring());
}

TEST_F(StatusReportTest, BootingCoreHasNoLocalControl)
{
    DataFolder folder;
    GuiTestModel booting;
    // This model is taken only as far as Init and no state is requested of it, so the report shows
    // the core before it is up.
    booting.SetRootDir(folder.Root());
    booting.Init();
    CTVKUIThread fresh(Poco::Net::StreamSocket(), &booting);
    pb::ResponseStatus status;
    fresh.FillResponseStatus(status);
    EXPECT_TRUE(status.has_corestatebooting());
    EXPECT_FALSE(status.islocalcontrolenabled());
}

TEST_F(StatusReportTest, UserResponseAndReEvaluationCarryTheirTexts)
{
    auto* question = new CUserResponse(&Model(), "Question");
    question->SetRequestText("Continue?");
    ASSERT_TRUE(Model().SetUserResponse(question));
    pb::CoreStateRequestUserResponse user;
    connection.FillCoreStateRequestUserResponse(user);
    EXPECT_EQ("Continue?", user.message().msgid());

    Model().SetVariable("ReEvalProgress", 42.5, "", 3);
    pb::CoreStateReEvaluating reEvaluating;
    connection.FillCoreStateReEvaluating(reEvaluating);
    // The text is compared letter for letter, so it has to stay as the connection sends it. The
    // {0} in it stands for the parameter checked below.
    EXPECT_EQ("Progess :{0} %", reEvaluating.progressmessage().msgid());
    ASSERT_EQ(1, reEvaluating.progressmessage().parameters_size());
    // The progress travels as a number and not as text, which leaves its formatting to the
    // receiver.
    EXPECT_DOUBLE_EQ(42.5, reEvaluating.progressmessage().parameters(0).doubleparameter());
    EXPECT_FALSE(reEvaluating.progressmessage().parameters(0).has_stringparameter());
}

TEST_F(StatusReportTest, TimesAreWholeSecondsSince1970Utc)
{
    const Poco::LocalDateTime noon(2016, 5, 30, 12, 0, 0, 999, 0);
    const Poco::LocalDateTime noonExact(2016, 5, 30, 12, 0, 0, 0, 0);
    // Local time depends on the zone of the machine, so the expected value is worked out through
    // UTC and not written as a fixed number. Microseconds divided by 1000 give milliseconds, and
    // the time without the 999 ms shows that they are cut off, not rounded up.
    const int64_t expected = noonExact.utc().timestamp().epochMicroseconds() / 1000;
    EXPECT_EQ(expected, connection.LocalDateTimeToMs(noon));
    // A UTC time is the same on every machine, so this one can be compared with a fixed number. It
    // ends in 000 although the time has 999 ms.
    EXPECT_EQ(1464609600000, connection.DateTimeToMs(Poco::DateTime(2016, 5, 30, 12, 0, 0, 999)));
}

TEST_F(StatusReportTest, UnknownNotificationTypeStopsTheListAndIsNotSentAgain)
{
    pb::ResponseOfflineState first;
    // Moves the cursor past whatever the model has already noted, so that the counts below concern
    // only the two notifications added next.
    connection.FillOfflineState(first);
    Model().AddNotification("fine", 0, "", "");
    Model().AddNotification("odd", 7, "", "");
    pb::ResponseOfflineState second;
    EXPECT_THROW(connection.FillOfflineState(second), ZavLogicException);
    // "fine" was added before the odd type was met, and it stays in the message although the call
    // threw.
    EXPECT_EQ(1, second.messages_size());
    pb::ResponseOfflineState third;
    connection.FillOfflineState(third);
    // The cursor has moved past the odd notification in spite of the exception. If it had stayed,
    // each later report would throw on the same entry.
    EXPECT_EQ(0, third.messages_size());
}

TEST_F(StatusReportTest, CalibrationStatusFollowsTheRequestedState)
{
    // Holds the HwStart requested below, so the second report is made while that state is only
    // requested and not yet reached.
    Model().RegisterStateObserver("BRX01");
    pb::ResponseCalibrationStatus idle;
    connection.FillCalibrationStatus(idle);
    EXPECT_TRUE(idle.has_corestateidle());
    // The idle report describes each segment of the model, so the two counts have to agree.
    EXPECT_EQ(Model().Segments.count, idle.corestateidle().segmentdescriptions_size());

    ASSERT_TRUE(Model().ChangeState(SystemState::HwStart));
    pb::ResponseCalibrationStatus starting;
    connection.FillCalibrationStatus(starting);
    EXPECT_TRUE(starting.has_corestatestarting());
    EXPECT_FALSE(starting.has_corestateidle());
}
