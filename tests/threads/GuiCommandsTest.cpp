// Commands and reports of the measurement and evaluation GUI over a real connection: state requests and
// their refusals, quitting, identification, custom commands, user information, track events, the status
// with its notifications and the custom-data keys.
#include "GuiServerFixture.h"

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"
#include "model/UserResponse.h"
#include "modules/Calibration.h"

#include <Poco/File.h>
#include <Poco/Path.h>

#include <Poco/Exception.h>

#include <fstream>
#include <utility>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

// One full round trip: sends the command and blocks until its SuccessResponse arrives. The tests
// look at the model and the log right after a call, so they rely on the core having acted before
// it replies. The code and the message are passed separately and nothing ties them together, so a
// caller has to pair them correctly.
pb::SuccessResponse Command(FakeGuiClient& client, int code, const google::protobuf::MessageLite& command)
{
    return client.Ask<pb::SuccessResponse>(code, command, pb::mc_SuccessResponse);
}

// Besides reading the state, a call takes the notifications waiting for this client: the same
// connection gets them only once, so an extra call in a test can swallow messages that a later
// check expects.
pb::ResponseStatus Status(FakeGuiClient& client)
{
    return client.Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus);
}

// Gives a start command that is complete enough to be parsed and accepted. Two tests only copy its
// user information into other commands, so a change to these values reaches them as well. The
// start kilometre has an exact binary form, 1200.5, and comes back unchanged from the model.
pb::CommandStartMeasurement StartCommand(const std::string& name, const std::string& note)
{
    pb::CommandStartMeasurement start;
    pb::UserInfo* user = start.mutable_userinfo();
    user->set_name(name);
    user->set_note(note);
    user->set_kilometrage(1);
    user->set_orientation(-1);
    user->set_startkm(1200.5);
    // Has to be set: a start without a mode counts as a payload that does not parse and never
    // reaches the state check. The model shows this mode as 2.
    start.set_measurementmode(pb::autoCalibration);
    return start;
}

// Without observers every accepted state becomes current at a poll and its follow-up at the next ones.
SystemState Settled(CDataModel& model)
{
    // GetState is no plain getter here, it moves the state on. With the call in the return
    // statement this makes five polls, enough for HwStart to pass into Idle or for a start to
    // arrive in Measure.
    for (int poll = 0; poll < 4; ++poll)
        model.GetState();
    return model.GetState();
}

}  // namespace

using GuiCommandsTest = GuiServerTest;

// The core begins in HwStandBy, from which a measurement cannot start but the hardware can be
// brought up. The refused start leaves nothing behind, so the second command is still judged from
// HwStandBy.
TEST_F(GuiCommandsTest, StateCommandsAreAcceptedOrRefusedWithBothStateNames)
{
    auto client = Connect();
    const auto refused = Command(*client, pb::mc_CommandStartMeasurement, StartCommand("A", "B"));
    EXPECT_FALSE(refused.wasactionsuccessful());
    EXPECT_EQ("System cannot change state 'HwStandBy' -> 'Start'", refused.failurereason().msgid());
    EXPECT_EQ(pb::LocalizableMessage::messageFormat, refused.failurereason().formatsyntax());

    const auto accepted = Command(*client, pb::mc_CommandHWUp, pb::CommandHWUp());
    EXPECT_TRUE(accepted.wasactionsuccessful());
    // An accepted command leaves the reason unset, not set to an empty text, which is why its
    // presence is checked.
    EXPECT_FALSE(accepted.has_failurereason());
    EXPECT_EQ(1, log.Count("UIThread::ChangeSystemState -> 'HwStart'"));
}

// Follows one measurement through HwStandBy, Idle, Measure, Pause and Resume to the stop. Settled
// is called wherever the test needs a state at rest before it compares; the order of the commands
// matters, since each is accepted or refused by the state the one before it led to.
TEST_F(GuiCommandsTest, MeasurementRunsThroughStartPauseResumeAndStop)
{
    auto client = Connect();
    ASSERT_TRUE(Command(*client, pb::mc_CommandHWUp, pb::CommandHWUp()).wasactionsuccessful());
    ASSERT_EQ(SystemState::Idle, Settled(Model()));
    EXPECT_TRUE(Command(*client, pb::mc_CommandGetReadyToQuit, pb::CommandGetReadyToQuit()).wasactionsuccessful());

    ASSERT_TRUE(Command(*client, pb::mc_CommandStartMeasurement, StartCommand("A", "B")).wasactionsuccessful());
    // Read before Settled on purpose: the mode must be in the model as soon as the reply is there,
    // not only once the start has become current.
    EXPECT_EQ(2, Model().GetMeasurementMode());
    ASSERT_EQ(SystemState::Measure, Settled(Model()));
    // The same command was answered with yes in Idle. While measuring it is answered with no, and
    // unlike a refused state change it gives no reason. It also changes nothing, as the running
    // measurement in the next status shows.
    const auto ready = Command(*client, pb::mc_CommandGetReadyToQuit, pb::CommandGetReadyToQuit());
    EXPECT_FALSE(ready.wasactionsuccessful());
    EXPECT_FALSE(ready.has_failurereason());
    auto status = Status(*client);
    // Protobuf hands out default values for a part that is not set, so without this check the
    // comparisons below could be made against defaults instead of a real answer.
    ASSERT_TRUE(status.has_corestatemeasuring());
    EXPECT_EQ(pb::measurementRunning, status.corestatemeasuring().measurementstate());
    EXPECT_EQ(pb::autoCalibration, status.corestatemeasuring().measurementmode());

    // One command serves both directions: true asks for Pause, false for Resume. The object is
    // used again below with only the flag changed.
    pb::CommandPauseMeasurement pause;
    pause.set_pause(true);
    ASSERT_TRUE(Command(*client, pb::mc_CommandPauseMeasurement, pause).wasactionsuccessful());
    EXPECT_EQ(SystemState::Pause, Settled(Model()));
    status = Status(*client);
    EXPECT_EQ(pb::measurementPaused, status.corestatemeasuring().measurementstate());
    pause.set_pause(false);
    ASSERT_TRUE(Command(*client, pb::mc_CommandPauseMeasurement, pause).wasactionsuccessful());
    // The resume is checked by its request in the log, because the test does not let the state
    // settle before it sends the next commands.
    EXPECT_EQ(1, log.Count("UIThread::ChangeSystemState -> 'Resume'"));

    EXPECT_TRUE(Command(*client, pb::mc_CommandRewrite, pb::CommandRewrite()).wasactionsuccessful());
    EXPECT_TRUE(Command(*client, pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement()).wasactionsuccessful());
    EXPECT_EQ(1, log.Count("GUI: Command -> Stop"));
}

// A quit has two outcomes for the connection as well as for the state. While measuring it is
// refused and the client can go on; after the stop it is accepted and the core closes the
// connection itself.
TEST_F(GuiCommandsTest, QuitAcceptedClosesTheConnectionRefusedKeepsIt)
{
    auto client = Connect();
    ASSERT_TRUE(Command(*client, pb::mc_CommandHWUp, pb::CommandHWUp()).wasactionsuccessful());
    ASSERT_TRUE(Command(*client, pb::mc_CommandStartMeasurement, StartCommand("A", "B")).wasactionsuccessful());
    const auto refused = Command(*client, pb::mc_CommandQuit, pb::CommandQuit());
    EXPECT_FALSE(refused.wasactionsuccessful());
    EXPECT_EQ("System cannot change state 'Measure' -> 'Quit'", refused.failurereason().msgid());
    // The call is itself the check, so its result is dropped: no status could arrive if the
    // refused quit had ended the connection.
    Status(*client);

    ASSERT_TRUE(Command(*client, pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement()).wasactionsuccessful());
    // One poll makes the accepted stop current, so that the next quit is no longer judged from
    // Measure, where it was refused above.
    Model().GetState();
    // The client must receive the acceptance before the connection ends. Checking for the close
    // first would lose the reply that this test also needs.
    EXPECT_TRUE(Command(*client, pb::mc_CommandQuit, pb::CommandQuit()).wasactionsuccessful());
    EXPECT_TRUE(client->ClosedByCore());
}

// A GUI has no stop of a re-evaluation to send: its quit, in the re-evaluation's start or while it runs, stops
// the replay and is accepted once the core is back in HW standby.
TEST_F(GuiCommandsTest, QuitDuringAReEvaluationStopsTheReplayAndIsAccepted)
{
    // The first round sends the quit straight after RecalculateStart was accepted, with no poll by
    // the test in between; the second lets the replay reach Recalculate first. Both have to end in
    // the same way.
    for (const bool replayRuns : {false, true}) {
        SCOPED_TRACE(replayRuns ? "while the replay runs" : "in the re-evaluation's start");
        // Both rounds share one server and one log, so the lines are counted relative to the start
        // of the round: if the first round leaves one stop line, the second begins with 1 and
        // expects 2.
        const int stopsBefore = log.Count("SystemState::Change (Recalculate -> RecalculateStop)");
        const int quitsBefore = log.Count("SystemState::Change (HwStandBy -> Quit)");
        // Every round needs its own client, since the accepted quit closes the connection.
        auto client = Connect();
        ASSERT_TRUE(Model().ChangeState(SystemState::RecalculateStart));
        if (replayRuns) {
            ASSERT_EQ(SystemState::Recalculate, Settled(Model()));
        }
        const auto quit = Command(*client, pb::mc_CommandQuit, pb::CommandQuit());
        EXPECT_TRUE(quit.wasactionsuccessful()) << quit.failurereason().msgid();
        EXPECT_TRUE(client->ClosedByCore());
        // Exactly one stop and one quit may be added per round. In the first round this also shows
        // that the replay's start is not skipped: the state still passes through Recalculate
        // before it is stopped, and the quit is made from HwStandBy.
        EXPECT_EQ(stopsBefore + 1, log.Count("SystemState::Change (Recalculate -> RecalculateStop)"));
        EXPECT_EQ(quitsBefore + 1, log.Count("SystemState::Change (HwStandBy -> Quit)"));
        // Quit allows every state: the next case starts from HW standby again.
        ASSERT_EQ(SystemState::Quit, Settled(Model()));
        ASSERT_TRUE(Model().ChangeState(SystemState::HwStandBy));
        ASSERT_EQ(SystemState::HwStandBy, Settled(Model()));
    }
}

// Tries three paths that must not be taken: an empty name, and a folder outside the data folder
// for a re-evaluation and for opening a measurement. Each refusal has to leave the core without a
// new state request.
TEST_F(GuiCommandsTest, ReEvaluationNeedsAFileNameInsideTheDataFolder)
{
    auto client = Connect();
    pb::CommandReEvaluate command;
    command.set_reevaluatefilename("");
    // Filled in so that the empty file name is the only thing for the core to object to. The user
    // information stays in the command for the second attempt, where only the name is replaced.
    command.mutable_userinfo()->CopyFrom(StartCommand("A", "B").userinfo());
    auto reply = Command(*client, pb::mc_CommandReEvaluate, command);
    EXPECT_FALSE(reply.wasactionsuccessful());
    EXPECT_EQ("ReEvaluateFileName is not specified!", reply.failurereason().msgid());

    command.set_reevaluatefilename("/etc");
    reply = Command(*client, pb::mc_CommandReEvaluate, command);
    EXPECT_FALSE(reply.wasactionsuccessful());
    // A reply of no is not enough: the path has to be rejected before any state is asked for. The
    // requested state is compared because the current one changes only at a poll and might still
    // look untouched.
    EXPECT_NE(SystemState::RecalculateStart, Model().GetRequestedState());

    pb::CommandOpenMeasurement open;
    open.set_measurementpath("/etc");
    reply = Command(*client, pb::mc_CommandOpenMeasurement, open);
    EXPECT_FALSE(reply.wasactionsuccessful());
    EXPECT_NE(SystemState::Prepare, Model().GetRequestedState());
}

// A question takes one answer; an answer with no question waiting is refused and changes nothing.
TEST_F(GuiCommandsTest, RespondAnswersThePendingQuestionOnceAndRequestsIdle)
{
    auto client = Connect();
    pb::CommandRespond respond;
    respond.set_response("yes");
    pb::SuccessResponse reply = Command(*client, pb::mc_CommandRespond, respond);
    EXPECT_FALSE(reply.wasactionsuccessful());
    EXPECT_EQ("UIThread::ProcessCommandRespond - no question waits for an answer!", reply.failurereason().msgid());
    EXPECT_EQ(SystemState::HwStandBy, Model().GetRequestedState());

    auto* question = new CUserResponse(&Model(), "Question");
    question->SetRequestText("Continue?");
    ASSERT_TRUE(Model().SetUserResponse(question));
    // The reply to this answer is not compared. What counts is that the question is gone from the
    // model and that Idle was asked for once.
    reply = Command(*client, pb::mc_CommandRespond, respond);
    EXPECT_FALSE(Model().HasUserResponse());
    EXPECT_EQ(1, log.Count("UIThread::ChangeSystemState -> 'Idle'"));

    // No question waits now, just as at the beginning, yet the text differs: the core tells an
    // answer that comes too late from one that nobody asked for.
    reply = Command(*client, pb::mc_CommandRespond, respond);
    EXPECT_FALSE(reply.wasactionsuccessful());
    EXPECT_EQ("UIThread::ProcessCommandRespond - the question was answered already, this answer is not taken!",
              reply.failurereason().msgid());
    EXPECT_EQ(1, log.Count("UIThread::ChangeSystemState -> 'Idle'")) << "the refused answer asked for nothing";
}

// Both commands are acknowledged as successful although they have no effect on the configuration
// checked here, so a GUI cannot conclude from the reply that something was changed.
TEST_F(GuiCommandsTest, SetUserInfoAndUnknownCustomCommandsChangeNothing)
{
    auto client = Connect();
    pb::CommandSetUserInfo setUser;
    setUser.mutable_userinfo()->CopyFrom(StartCommand("Other", "Text").userinfo());
    EXPECT_TRUE(Command(*client, pb::mc_CommandSetUserInfo, setUser).wasactionsuccessful());
    // A start command with the same kind of user information does store the name as LineName. This
    // command must leave it alone.
    EXPECT_NE("Other", Model().Configuration.LineName);

    pb::CustomCommand custom;
    custom.set_commandid("Unknown");
    // The parameters are logged one by one with their position counted from 0, so the order of
    // adding matters: key a with value a1 becomes "0:(a, a1)", and b becomes "1:(b, b1)".
    for (const char* key : {"a", "b"}) {
        pb::KeyValue* parameter = custom.add_parameters();
        parameter->set_key(key);
        parameter->set_value(std::string(key) + "1");
    }
    EXPECT_TRUE(Command(*client, pb::mc_CustomCommand, custom).wasactionsuccessful());
    EXPECT_EQ(1, log.Count("CustomCommand :Unknown"));
    EXPECT_EQ(1, log.Count("CustomCommand :0:(a, a1)"));
    EXPECT_EQ(1, log.Count("CustomCommand :1:(b, b1)"));
}

// The same message type and code serve as request and as reply. In this run mode the core answers
// with protocol 13; the evaluation core further down answers the same request with 4.
TEST_F(GuiCommandsTest, IdentAnnouncesTheMeasurementProtocolAndTheCoreVersion)
{
    auto client = Connect();
    pb::Ident request;
    request.set_protobufversion(13);
    pb::ApplicationVersion* version = request.mutable_applicationversion();
    version->set_applicationname("GUI");
    version->set_version("1");
    version->set_builddate(0);
    version->set_scmversion("x");
    const auto ident = client->Ask<pb::Ident>(pb::mc_Ident, request, pb::mc_Ident);
    EXPECT_EQ(13, ident.protobufversion());
    // A configuration may carry no software name. The core then reports "unknown", and the test
    // accepts whichever of the two fits the configuration it runs with.
    EXPECT_EQ(Model().Configuration.MeasSW.name.empty() ? "unknown" : Model().Configuration.MeasSW.name,
              ident.applicationversion().applicationname());
    EXPECT_EQ(0, ident.applicationversion().builddate() % 1000);
}

// Follows the user information from the start command into the configuration and back out through
// the measurement description. The fields do not come back under the names they were sent with.
TEST_F(GuiCommandsTest, StartStoresTheLineInformationThatTheDescriptionReports)
{
    auto client = Connect();
    // Without this the start would be refused from HwStandBy and nothing would be stored.
    ASSERT_TRUE(Command(*client, pb::mc_CommandHWUp, pb::CommandHWUp()).wasactionsuccessful());
    pb::CommandStartMeasurement start = StartCommand("A", "B");
    // SingleLine has no field of its own and travels as custom data. The text "1" becomes the
    // number 1 in the configuration and 1.0 in the variable of the same name, and is reported as
    // the text "1" again.
    pb::KeyValue* single = start.mutable_userinfo()->add_customdata();
    single->set_key("SingleLine");
    single->set_value("1");
    ASSERT_TRUE(Command(*client, pb::mc_CommandStartMeasurement, start).wasactionsuccessful());
    EXPECT_EQ("A", Model().Configuration.LineName);
    EXPECT_EQ("B", Model().Configuration.LineDescription);
    EXPECT_EQ(1, Model().Configuration.SingleLine);
    EXPECT_DOUBLE_EQ(1.0, Model().GetVariableDouble("SingleLine"));
    EXPECT_DOUBLE_EQ(1200.5, Model().Configuration.StartKm);

    const auto info = client->Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo,
                                                               pb::RequestMeasurementInfo(),
                                                               pb::mc_ResponseMeasurementInfo);
    // The name in the description is the configuration's Name, not the "A" that the start sent as
    // its name. That one comes back as the custom entry "Line name".
    EXPECT_EQ(Model().Configuration.Name, info.userinfo().name());
    // Collecting the entries by key makes the checks independent of their order. A key missing
    // from the reply yields an empty text and fails its comparison instead of stopping the test.
    std::map<std::string, std::string> custom;
    for (const auto& entry : info.userinfo().customdata())
        custom[entry.key()] = entry.value();
    EXPECT_EQ("A", custom["Line name"]);
    EXPECT_EQ("B", custom["Line description"]);
    EXPECT_EQ("1", custom["SingleLine"]);
    // The date depends on when the test runs, so only its length of 12 characters is fixed.
    EXPECT_EQ(12u, custom["RecordingDate"].size());
    // Must stop the test when it fails, because the next line reads element 0, which an empty list
    // does not have.
    ASSERT_GE(info.domaindistancesteps_size(), 1);
    EXPECT_EQ("TVK", info.domaindistancesteps(0).domain());
    EXPECT_GT(info.signalinfo_size(), 0);
}

// Asks for the description twice, with the main domain listed and not listed. The domain must
// vanish from both places together, since a signal left behind would refer to a domain the GUI was
// never told about.
TEST_F(GuiCommandsTest, DescriptionLeavesOutADomainThatIsNotListedWithItsSignals)
{
    auto client = Connect();
    const auto ask = [&] {
        return client->Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(),
                                                        pb::mc_ResponseMeasurementInfo);
    };
    // How often the main domain appears: among the domains, and as the domain of a described signal.
    const auto count = [&](const pb::ResponseMeasurementInfo& info, int& domains, int& signals) {
        const std::string name = Model().MainDomain().GetName();
        domains = 0;
        signals = 0;
        for (const auto& step : info.domaindistancesteps())
            domains += step.domain() == name ? 1 : 0;
        for (const auto& signal : info.signalinfo())
            signals += signal.signalkey().domain() == name ? 1 : 0;
    };
    int domains = 0;
    int signals = 0;
    count(ask(), domains, signals);
    EXPECT_EQ(1, domains);
    // Gives the zero below its meaning: had the domain no signals to begin with, their absence
    // afterwards would prove nothing.
    EXPECT_GT(signals, 0);

    // Changed between two round trips, while this client has no request under way, so one
    // description is built with a single value of the flag.
    Model().MainDomain().SetListed(false);
    count(ask(), domains, signals);
    EXPECT_EQ(0, domains);
    EXPECT_EQ(0, signals);
    // Puts the flag back for whatever still uses the model. The comparisons before it do not end
    // the test when they fail, so they cannot skip this line.
    Model().MainDomain().SetListed(true);
}

// One broken event and one good one are sent in a single command. The broken one comes first, so
// the test also shows that the core goes on after a failure.
TEST_F(GuiCommandsTest, TrackEventsAreInsertedEachAndTheLastFailureIsReported)
{
    auto client = Connect();
    pb::CommandInsertTrackEvents events;
    events.add_trackeventsxml("<Event broken");
    events.add_trackeventsxml(
        "<Event><Symbol>Note</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using>"
        "</Event>");
    // Called before the buffer position is read, so that whatever it does to the buffer is already
    // part of the starting value.
    Model().StartTakingEvents();
    const int before = Model().GetGuiEventBuffer()->GetLast();
    const auto reply = Command(*client, pb::mc_CommandInsertTrackEvents, events);
    EXPECT_FALSE(reply.wasactionsuccessful());
    EXPECT_NE(std::string::npos, reply.failurereason().msgid().find("Cannot insert Event[0]"));
    // The reply as a whole is a failure, yet the good event stays inserted: the position moves by
    // one, not by two or zero. A GUI that repeats the whole command after such a reply would
    // insert the good event again.
    EXPECT_EQ(before + 1, Model().GetGuiEventBuffer()->GetLast());
    EXPECT_EQ(1, log.Count("InsertEvent [1]: "));
}

TEST_F(GuiCommandsTest, NotificationsReachEveryConnectionOnceWithTheirSeverity)
{
    auto first = Connect();
    auto second = Connect();
    // These round trips make sure that both connections are being served and have taken what was
    // pending, so that just the two notifications added next are left to report.
    Status(*first);
    Status(*second);
    // The numbers passed here are severities: 1 reaches the GUI as a warning and 4 as an error.
    // The messages arrive in the order in which they were added.
    Model().AddNotification("Card lost", 1, "", "");
    Model().AddExceptionNotification("Broken", 4, "", Poco::RuntimeException("disk full"));
    for (auto* client : {first.get(), second.get()}) {
        const auto status = Status(*client);
        ASSERT_EQ(2, status.messages_size());
        EXPECT_EQ("Card lost", status.messages(0).localizablemessage().msgid());
        EXPECT_EQ(pb::MessageFromCore::warning, status.messages(0).severity());
        EXPECT_TRUE(status.messages(0).has_maybetechnicaldetails());
        EXPECT_EQ(pb::MessageFromCore::error, status.messages(1).severity());
        EXPECT_EQ(0, status.messages(1).timestamp() % 1000);
        // Asking again brings nothing new, while the second client still gets both messages after
        // the first has read them. The read position therefore belongs to the connection, and
        // reading does not remove a message from the queue.
        EXPECT_EQ(0, Status(*client).messages_size());
    }
    // A new connection starts at the oldest notification still queued: it learns what the others were
    // told. The server serves two connections at a time.
    first->Close();
    second->Close();
    auto third = Connect();
    const auto status = Status(*third);
    ASSERT_EQ(2, status.messages_size());
    EXPECT_EQ("Card lost", status.messages(0).localizablemessage().msgid());
    EXPECT_EQ(pb::MessageFromCore::error, status.messages(1).severity());
}

// Mixes a key the core has no value for with a known one. The unknown key is answered with an
// empty value instead of being left out, so the reply keeps the length and order of the request.
TEST_F(GuiCommandsTest, CustomDataAnswersEveryKey)
{
    auto client = Connect();
    // This status and voltage are the input for the "low" expected below.
    Model().SetBatteryStatus(1, 11.0);
    pb::RequestCustomData request;
    request.add_keys("X");
    request.add_keys("BatteryStatus");
    const auto reply =
        client->Ask<pb::ResponseCustomData>(pb::mc_RequestCustomData, request, pb::mc_ResponseCustomData);
    ASSERT_EQ(2, reply.data_size());
    EXPECT_EQ("X", reply.data(0).key());
    EXPECT_EQ("", reply.data(0).value());
    EXPECT_EQ("low", reply.data(1).value());
}

// With no measurement opened the field is left unset, so a GUI has to test for its presence and
// not for an empty path. The evaluation test below covers the opposite case.
TEST_F(GuiCommandsTest, OfflineStateReportsNoOpenedMeasurementInALiveCore)
{
    auto client = Connect();
    const auto reply = client->Ask<pb::ResponseOfflineState>(pb::mc_RequestOfflineState, pb::RequestOfflineState(),
                                                             pb::mc_ResponseOfflineState);
    EXPECT_FALSE(reply.has_busymessage());
    EXPECT_FALSE(reply.has_openedmeasurement());
}

// Runs the same fixture with the core in EVAL mode; server, client and log are used as in the
// other tests.
class GuiEvalCommandsTest : public GuiServerTest {
protected:
    GuiEvalCommandsTest() : GuiServerTest(EVAL) {}
};

TEST_F(GuiEvalCommandsTest, IdentAnnouncesTheOfflineProtocol)
{
    auto client = Connect();
    pb::Ident request;
    request.set_protobufversion(4);
    pb::ApplicationVersion* version = request.mutable_applicationversion();
    version->set_applicationname("GUI");
    version->set_version("1");
    version->set_builddate(0);
    version->set_scmversion("x");
    EXPECT_EQ(4, client->Ask<pb::Ident>(pb::mc_Ident, request, pb::mc_Ident).protobufversion());
}

// Opens a measurement in the evaluation core, asks for its name and quits while it is still open.
// No stop or close is needed before the quit.
TEST_F(GuiEvalCommandsTest, OpenedMeasurementIsReportedAndQuitEndsTheConnection)
{
    // The folder has to lie below the core's data folder, because opening a path outside of it is
    // refused.
    const std::string measurement = Model().GetRootDir() + "/data/TVK_160519103122";
    Poco::File(measurement).createDirectories();
    // A measurement folder holds its header; this core does not read it.
    std::ofstream(measurement + "/header.xml") << "<Measurement/>";
    auto client = Connect();
    pb::CommandOpenMeasurement open;
    open.set_measurementpath(measurement);
    const auto opened = client->Ask<pb::SuccessResponse>(pb::mc_CommandOpenMeasurement, open, pb::mc_SuccessResponse);
    ASSERT_TRUE(opened.wasactionsuccessful()) << opened.DebugString();
    EXPECT_TRUE(Model().IsPreviewing());
    // The data thread's part, which this server runs without: the loaders hold the measurement open.
    COpenedMeasurementAccess::CExclusive(Model().OpenedMeasurement()).SetOpen(true);
    // The exclusive access above is a temporary that ends with its statement. It must not be kept
    // in a variable across this request, or the test would still hold it while the core looks at
    // the opened measurement.
    const auto offline = client->Ask<pb::ResponseOfflineState>(pb::mc_RequestOfflineState, pb::RequestOfflineState(),
                                                               pb::mc_ResponseOfflineState);
    // Only the last part of the path is compared, which leaves open how the core writes the
    // folders before it.
    EXPECT_EQ("TVK_160519103122", Poco::Path(offline.openedmeasurement()).getFileName());

    const auto quit = client->Ask<pb::SuccessResponse>(pb::mc_CommandQuit, pb::CommandQuit(), pb::mc_SuccessResponse);
    EXPECT_TRUE(quit.wasactionsuccessful()) << quit.DebugString();
    EXPECT_TRUE(client->ClosedByCore());
}

// The fixture with the core in CALIB mode. A server starts without a calibration, so each test
// that needs one has to start it.
class GuiCalibCommandsTest : public GuiServerTest {
protected:
    GuiCalibCommandsTest() : GuiServerTest(CALIB) {}
};

// Sends the same note before and after a calibration has started. It is refused first and stored
// the second time, so the difference comes from the calibration alone.
TEST_F(GuiCalibCommandsTest, CalibrationOfASegmentStartsAndStops)
{
    auto client = Connect();
    pb::CustomCommand notes;
    notes.set_commandid("SetCalibrationNotes");
    pb::KeyValue* note = notes.add_parameters();
    // The parameter's value becomes the note; the key is an arbitrary word and does not have to
    // match anything.
    note->set_key("any");
    note->set_value("checked");
    // No calibration has started: the note would be lost unseen.
    const auto early = client->Ask<pb::SuccessResponse>(pb::mc_CustomCommand, notes, pb::mc_SuccessResponse);
    EXPECT_FALSE(early.wasactionsuccessful());
    EXPECT_EQ("Cannot set CalibrationNotes - no calibration has started, start one to set its notes!",
              early.failurereason().msgid());

    pb::CommandStartCalibration start;
    // The segment has to be one the core knows, since an unknown one ends the connection. The
    // calibration's name is not checked that way: any text is accepted and shows up in the log.
    start.set_segment("TVK");
    start.set_calibration("Another name");
    const auto started = client->Ask<pb::SuccessResponse>(pb::mc_CommandStartCalibration, start, pb::mc_SuccessResponse);
    EXPECT_TRUE(started.wasactionsuccessful()) << started.DebugString();
    EXPECT_EQ("TVK", Model().GetCalibrationSegment());
    EXPECT_EQ(1, log.Count("CmdStartCalibration, Segment= TVK', Calibration='Another name'"));

    EXPECT_TRUE(client->Ask<pb::SuccessResponse>(pb::mc_CustomCommand, notes, pb::mc_SuccessResponse)
                    .wasactionsuccessful());
    EXPECT_EQ("checked", Model().GetCalibration()->GetNote());

    // Only the arrival of an answer is checked, not whether the stop was successful.
    EXPECT_TRUE(client->Ask<pb::SuccessResponse>(pb::mc_CommandStopCalibration, pb::CommandStopCalibration(),
                                                 pb::mc_SuccessResponse)
                    .has_wasactionsuccessful());
}

// Differs from the refusals elsewhere: no failure reply is sent, the connection just ends. Send is
// used for that reason, as Ask would wait for an answer that does not come.
TEST_F(GuiCalibCommandsTest, UnknownSegmentEndsTheConnectionWithoutReply)
{
    auto client = Connect();
    pb::CommandStartCalibration start;
    start.set_segment("Nowhere");
    start.set_calibration("x");
    client->Send(pb::mc_CommandStartCalibration, start);
    EXPECT_TRUE(client->ClosedByCore());
    // Read after the connection has ended, when the line about the segment must already be in the
    // log.
    EXPECT_EQ(1, log.Count("CCalibration::Init - Segment='Nowhere' - unknown segment!"));
}

// Covers the three coefficient commands without a calibration, then unknown channels with one, and
// finally saving the configuration. The order is fixed, because once the calibration is started
// the first case cannot be reached any more.
TEST_F(GuiCalibCommandsTest, CoefficientCommandsAreQueuedOrRefusedWithTheCalibrationsText)
{
    auto client = Connect();
    // No calibration yet: nothing would carry a command out, so each is refused with the reason.
    pb::SetKQCommand setKQ;
    setKQ.set_symbol("lnr");
    setKQ.set_k(0.005);
    pb::ComputeKCommand computeK;
    computeK.set_symbol("lnr");
    computeK.set_value(1.0);
    pb::ComputeQCommand computeQ;
    computeQ.set_symbol("lnr");
    computeQ.set_value(1.0);
    // The elements of a braced list are evaluated from left to right, so the three round trips run
    // one after the other and each reply is stored beside the operation text it must begin with.
    const std::pair<std::string, pb::SuccessResponse> answers[] = {
        {"UIThread::SetKQ - Command='SetKQCommand'",
         client->Ask<pb::SuccessResponse>(pb::mc_SetKQCommand, setKQ, pb::mc_SuccessResponse)},
        {"UIThread::ComputeK - Command='ComputeKCommand'",
         client->Ask<pb::SuccessResponse>(pb::mc_ComputeKCommand, computeK, pb::mc_SuccessResponse)},
        {"UIThread::ComputeQ - Command='ComputeQCommand'",
         client->Ask<pb::SuccessResponse>(pb::mc_ComputeQCommand, computeQ, pb::mc_SuccessResponse)},
    };
    for (const auto& [operation, answer] : answers) {
        EXPECT_FALSE(answer.wasactionsuccessful()) << operation;
        EXPECT_EQ(operation + ", Signal='lnr' - no calibration has started, start one to set or compute coefficients!",
                  answer.failurereason().msgid());
    }

    ASSERT_TRUE(Model().LoadCfgZav());
    pb::CommandStartCalibration start;
    start.set_segment("TVK");
    start.set_calibration("");
    // The calibration itself is asserted below; of the reply, only the presence of a result
    // matters here.
    ASSERT_TRUE(client->Ask<pb::SuccessResponse>(pb::mc_CommandStartCalibration, start, pb::mc_SuccessResponse)
                    .has_wasactionsuccessful());
    CCalibration* calibration = Model().GetCalibration();
    ASSERT_NE(nullptr, calibration);

    pb::ComputeQCommand unknown;
    unknown.set_symbol("NoSuchChannel");
    unknown.set_value(2.0);
    const auto refused = client->Ask<pb::SuccessResponse>(pb::mc_ComputeQCommand, unknown, pb::mc_SuccessResponse);
    EXPECT_FALSE(refused.wasactionsuccessful());
    EXPECT_NE(std::string::npos, refused.failurereason().msgid().find("NoSuchChannel")) << refused.DebugString();
    // The channel is looked up before the command is queued, so a refused one leaves nothing
    // behind for the calibration to carry out later.
    EXPECT_EQ(0, calibration->GetCommandCount());

    // SetKQ may carry only one of the two coefficients; k alone is sent here. The unknown channel
    // is refused for this command just as for the computing one.
    pb::SetKQCommand setK;
    setK.set_symbol("NoSuchChannel");
    setK.set_k(1.5);
    EXPECT_FALSE(client->Ask<pb::SuccessResponse>(pb::mc_SetKQCommand, setK, pb::mc_SuccessResponse)
                     .wasactionsuccessful());

    // The GUI's file name is not used: the mode's cfg_zav.xml is saved.
    pb::CommandSaveCfgZav save;
    save.set_cfgzavfilename("/etc/passwd");
    EXPECT_TRUE(client->Ask<pb::SuccessResponse>(pb::mc_CommandSaveCfgZav, save, pb::mc_SuccessResponse)
                    .wasactionsuccessful());

    // A save that fails is refused with its cause.
    std::ofstream(Model().GetCfgZavPath(), std::ios::trunc) << "<CFGZAVvNET>";
    // The text written above has an element that is never closed, so the file in place is not
    // well-formed XML. That the save fails on it shows that saving depends on the file's present
    // content and does not simply write over it. The stream was a temporary and is closed before
    // this request goes out.
    const auto failed = client->Ask<pb::SuccessResponse>(pb::mc_CommandSaveCfgZav, save, pb::mc_SuccessResponse);
    EXPECT_FALSE(failed.wasactionsuccessful());
    EXPECT_NE(std::string::npos, failed.failurereason().msgid().find("Calibration::SaveCfgZav - error"))
        << failed.DebugString();
    EXPECT_NE(std::string::npos, failed.failurereason().msgid().find("cfg_zav.xml")) << failed.DebugString();
}
