// The trolley model at run time: event insertion and point-measurement requests, the reset of run data,
// the manual domain step, the measurement notes, the mode switch with its configuration and header loads,
// and the life-cycle steps around it.

#include "TrolleyFixtures.h"

#include "model/DataEvent.h"
#include "model/Limits.h"
#include "model/SWVersion.h"
#include "processing/Resampler.h"

#include "core/ZavException.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

using namespace trolleytest;

namespace {

const std::string kKmEvent = "<Events><EventList><Event><Symbol>KM</Symbol><Origin>2</Origin>"
                             "<Distance Unit=\"m\">999</Distance><Level>0</Level><Visibility>1</Visibility>"
                             "<Using>0</Using></Event></EventList></Events>";
const std::string kPointMeasurementEvent =
    "<Event><Symbol>PointMeasurement</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility>"
    "<Using>0</Using></Event>";

std::string EventWithParameters(int count)
{
    std::string parameters;
    for (int i = 0; i < count; ++i)
        parameters += "<Parameter ID=\"p" + std::to_string(i) + "\">" + std::to_string(i) + "</Parameter>";
    return "<Event><Symbol>Note</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility><Using>0</Using>"
           "<Data DataVersion=\"1\">" +
           parameters + "</Data></Event>";
}

// Requests each state in turn; without observers every request becomes current at once.
void Drive(CDataModel& model, std::initializer_list<SystemState> states)
{
    for (SystemState state : states) {
        ASSERT_TRUE(model.ChangeState(state)) << SystemStateToText(state);
        model.GetState();
    }
}

CDataEvent* EventAt(CDataVectorBuffer* buffer, int index)
{
    return dynamic_cast<CDataEvent*>(buffer->Get(index));
}

class TrolleyRunTimeTest : public ::testing::Test {
protected:
    // A measurement runs: the operator's events go into the GUI event buffer.
    void SetUp() override
    {
        PrepareModel(model, MEAS, folder);
        model.StartTakingEvents();
    }

    std::string MeasurementFolder(const std::string& name)
    {
        const std::string path = folder.Root() + "/data/" + name;
        Poco::File(path).createDirectories();
        return path;
    }

    DataFolder folder;
    ChainedTrolleyModel model;
};

}  // namespace

TEST_F(TrolleyRunTimeTest, GuiEventTakesTheCurrentDistance)
{
    model.SetDistance(12.5);
    CDataVectorBuffer* gui = model.GetGuiEventBuffer();
    EXPECT_EQ(0, model.InsertGuiEventXML(kKmEvent));
    EXPECT_EQ(0, gui->GetLast());
    CDataEvent* stored = EventAt(gui, 0);
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ("KM", stored->Content().symbol);
    EXPECT_EQ(2, stored->Content().origin);
    EXPECT_EQ(12.5, stored->Content().distanceValue);  // whatever the XML said
    EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger"));
}

TEST_F(TrolleyRunTimeTest, PointMeasurementRequestIsNeverStored)
{
    ASSERT_EQ(0, model.InsertGuiEventXML(kKmEvent));
    EXPECT_EQ(0, model.InsertGuiEventXML(kPointMeasurementEvent));  // the answer of the cancel: the last index
    EXPECT_EQ(0, model.GetGuiEventBuffer()->GetLast());
    EXPECT_EQ("1", model.GetVariableText("PointMeasurementTrigger"));
    EXPECT_EQ(kPointMeasurementEvent, model.GetVariableText("PointMeasurementEvent"));
    EXPECT_EQ(1, model.InsertGuiEventXML(kKmEvent));  // the cancelled slot is used again
}

// The count resampler sets the trigger back when it makes the record, before the point-measurement module takes
// the request's text for the event and empties it: a request is refused until then, so that no text takes
// another's place. One asked for while the one before waits for a run is told so.
TEST_F(TrolleyRunTimeTest, APointMeasurementIsRefusedUntilTheEventOfTheOneBeforeIsStored)
{
    const auto reasonOf = [&](const std::string& xml) {
        const auto refused = ExceptionOf([&] { model.InsertGuiEventXML(xml); });
        return refused != nullptr ? refused->message() : std::string("accepted");
    };
    const std::string second =
        "<Event><Symbol>PointMeasurement</Symbol><Origin>2</Origin><Description>second</Description><Level>0</Level>"
        "<Visibility>1</Visibility><Using>0</Using></Event>";
    ASSERT_EQ(-1, model.InsertGuiEventXML(kPointMeasurementEvent));
    EXPECT_NE(std::string::npos, reasonOf(second).find("is still taking its card samples"));
    model.SetVariableValue("PointMeasurementTrigger", std::string("0"));  // the record is made
    EXPECT_NE(std::string::npos, reasonOf(second).find("the point measurement asked for before is still being stored"))
        << "the event is not stored yet";
    EXPECT_EQ(kPointMeasurementEvent, model.GetVariableText("PointMeasurementEvent"));
    model.SetVariableValue("PointMeasurementEvent", std::string());  // the event is made
    EXPECT_NE(std::string::npos, reasonOf(second).find("waits for the run's first step to be stored"))
        << "no step has placed the event yet";
    ASSERT_EQ(0, model.MainBuffer().Append());  // the run's first step, where the event is stored
    EXPECT_EQ("accepted", reasonOf(second));
    EXPECT_EQ(second, model.GetVariableText("PointMeasurementEvent"));

    model.StopTakingEvents();  // the run stopped before the card took a sample: the stop makes the request
    EXPECT_NE(std::string::npos, reasonOf(kPointMeasurementEvent).find("is still taking its card samples"))
        << "the stopped run's own, not one that waits for the next run";
    model.RequestPointMeasurement();  // the console's key is absorbed alike
    EXPECT_EQ(second, model.GetVariableText("PointMeasurementEvent"));

    model.SetVariableValue("PointMeasurementTrigger", std::string("0"));
    model.SetVariableValue("PointMeasurementEvent", std::string());
    model.RequestPointMeasurement();
    EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger")) << "no run takes it: it waits for the next one";
    CDataEvent asked;
    ASSERT_TRUE(model.ParseEvent(model.GetVariableText("PointMeasurementEvent"), &asked))
        << "the key's request waits with the text of a bare request";
    EXPECT_EQ("PointMeasurement", asked.Content().symbol);
    model.StartTakingEvents();
    EXPECT_EQ("1", model.GetVariableText("PointMeasurementTrigger")) << "the next run takes it";
}

// The GUI is answered as soon as a stop is accepted, while the data thread still makes the run's last steps: a
// Note and a point measurement accepted from then on (a stop, or an error that ends the run) are the next run's. The
// Note waits instead of being placed at the stopping run's last step, and the point measurement keeps its trigger
// down, so that no sample of the stopping run is taken for it; the next run's start takes both.
TEST_F(TrolleyRunTimeTest, EventsAcceptedOnceTheStopIsAcceptedWaitForTheNextRun)
{
    const std::string note = "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>after the stop</Description>"
                             "<Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    for (const SystemState ending : {SystemState::Stop, SystemState::Error}) {
        SCOPED_TRACE(SystemStateToText(ending));
        ChainedTrolleyModel run;
        PrepareModel(run, MEAS, folder);
        Drive(run, {SystemState::HwStandBy, SystemState::HwStart, SystemState::Idle, SystemState::Start,
                    SystemState::Measure});
        run.StartTakingEvents();
        run.SetDistance(12.5);
        ASSERT_EQ(0, run.MainBuffer().Append());  // a step of the run
        ASSERT_TRUE(run.ChangeState(ending));

        EXPECT_EQ(-1, run.InsertGuiEventXML(note));
        EXPECT_EQ(-1, run.InsertGuiEventXML(kPointMeasurementEvent));
        EXPECT_EQ(-1, run.GetGuiEventBuffer()->GetLast()) << "nothing in the stopping run's events";
        EXPECT_EQ(1, run.GetWaitingEventCount());
        EXPECT_EQ("0", run.GetVariableText("PointMeasurementTrigger")) << "the stopping run takes no sample for it";
        EXPECT_EQ(kPointMeasurementEvent, run.GetVariableText("PointMeasurementEvent"));
        const auto refused = ExceptionOf([&] { run.InsertGuiEventXML(kPointMeasurementEvent); });
        ASSERT_NE(nullptr, refused);
        EXPECT_NE(std::string::npos, refused->message().find("waits for the next run")) << refused->message();

        // The data thread takes the stop: the request waits on with its trigger down.
        EXPECT_TRUE(run.StopTakingEvents());
        EXPECT_EQ("0", run.GetVariableText("PointMeasurementTrigger"));
        EXPECT_EQ(kPointMeasurementEvent, run.GetVariableText("PointMeasurementEvent"));

        run.ResetRunData();
        run.StartTakingEvents();
        EXPECT_EQ("1", run.GetVariableText("PointMeasurementTrigger")) << "the next run takes it";
        ASSERT_EQ(0, run.GetGuiEventBuffer()->GetLast());
        CDataEvent* waited = EventAt(run.GetGuiEventBuffer(), 0);
        ASSERT_NE(nullptr, waited);
        EXPECT_EQ("after the stop", waited->Content().description);
        EXPECT_EQ(0.0, waited->Content().distanceValue);
    }
}

// The GUI's event ring, and the event ring the event processor copies its events into, give their oldest record
// to a new event once they are full: an event, a Note or a point measurement's request alike, that would give away
// one the run has not stored yet in either is refused with its reason, and changes nothing. Once the savers have
// stored the oldest, the next event takes its record, which starts clean.
TEST_F(TrolleyRunTimeTest, AnEventThatWouldGiveAwayOneNotStoredYetIsRefusedAndReusedRecordsStartClean)
{
    CDataVectorBuffer* gui = model.GetGuiEventBuffer();
    CDataVectorBuffer* events = model.GetEventBuffer();
    for (int i = 0; i < kTestEventRecords; ++i)
        ASSERT_EQ(i, model.InsertGuiEventXML(EventWithParameters(3)));
    const auto expectRefused = [&](const std::string& ring) {
        for (const std::string& xml : {EventWithParameters(1), kPointMeasurementEvent}) {
            const auto refused = ExceptionOf([&] { model.InsertGuiEventXML(xml); });
            ASSERT_NE(nullptr, refused);
            EXPECT_EQ("TVKDataModel::InsertEventXML - cannot add event into queue! 8 events of the run are not stored "
                      "yet, as many as the " +
                          ring + " buffer holds: one more would take the place of the oldest before it is stored",
                      refused->message());
            EXPECT_EQ(0, gui->GetFirst()) << "nothing given away";
            EXPECT_EQ(kTestEventRecords - 1, gui->GetLast());
        }
    };
    expectRefused("GUI event");
    gui->CountStored();  // the oldest is in the GUI's event file: its record may go
    expectRefused("event");  // yet all eight are still to be copied into the event ring and stored there
    gui->GetState()->ExtendAll(0);  // the oldest copied, not stored in events.xml yet
    events->Commit(events->Reserve());
    expectRefused("event");
    events->CountStored();
    // The next record is the oldest one again, which held three parameters.
    EXPECT_EQ(kTestEventRecords, model.InsertGuiEventXML(EventWithParameters(1)));
    EXPECT_EQ(1, gui->GetFirst());
    CDataEvent* newest = EventAt(gui, kTestEventRecords);
    ASSERT_NE(nullptr, newest);
    EXPECT_EQ(1, newest->GetParamCount());
    EXPECT_EQ(kTestEventRecords, newest->GetAbsIndex());
    EXPECT_EQ(nullptr, gui->Get(0));
}

TEST_F(TrolleyRunTimeTest, RejectedEventIsLoggedAndPassedOn)
{
    ASSERT_EQ(0, model.InsertGuiEventXML(kKmEvent));
    LogCapture log("ZavLogger");
    const std::string broken = "<Event><Symbol>KM</Symbol><Origin>x</Origin></Event>";
    const auto error = ExceptionOf([&] { model.InsertGuiEventXML(broken); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("TVKDataModel::InsertEventXML - cannot parse event:\n" + broken + "\n", error->message());
    EXPECT_EQ(1, log.Count("TVKDataModel::InsertEventXML - cannot parse event:"));
    EXPECT_EQ(0, model.GetGuiEventBuffer()->GetLast());
    EXPECT_EQ(1, model.InsertGuiEventXML(kKmEvent));  // no reservation is left behind
}

// What gives no event, or an event that events.xml could not carry back, is refused and leaves no record.
TEST_F(TrolleyRunTimeTest, TextWithoutAStorableEventIsRefusedAndLeavesNoRecord)
{
    const auto note = [](const std::string& symbol) {
        return "<Event><Symbol>" + symbol + "</Symbol><Origin>2</Origin><Level>0</Level><Visibility>1</Visibility>"
               "<Using>0</Using></Event>";
    };
    const struct {
        const char* legend;
        std::string xml;
        std::string reason;
    } refused[] = {
        {"no Event element", "<a/>", "the text holds no Event element"},
        {"text only", "<x>1</x>", "the text holds no Event element"},
        // Not well-formed: XML has no such character, reference, entity or byte.
        {"control character by reference", note("&#1;"), "invalid character number"},
        {"NUL by reference", note("K&#0;M"), "invalid character number"},
        {"NUL", note(std::string("K\0M", 3)), "Invalid token"},
        {"undefined entity", note("K&nbsp;M"), "Undefined entity"},
        {"bytes that are no UTF-8", note("\xff"), "Invalid token"},
        // Well-formed, but what the event files do not store.
        {"DEL by reference", note("&#127;"), "control character"},
    };
    ASSERT_EQ(0, model.InsertGuiEventXML(kKmEvent));
    for (const auto& request : refused) {
        const auto error = ExceptionOf([&] { model.InsertGuiEventXML(request.xml); });
        ASSERT_NE(nullptr, error) << request.legend;
        EXPECT_EQ("TVKDataModel::InsertEventXML - cannot parse event:\n" + request.xml + "\n", error->message());
        ASSERT_NE(nullptr, error->nested()) << request.legend;
        std::string causes;
        for (const Poco::Exception* cause = error->nested(); cause != nullptr; cause = cause->nested())
            causes += cause->message() + "\n";
        EXPECT_NE(std::string::npos, causes.find(request.reason)) << request.legend << ": " << causes;
        EXPECT_EQ(0, model.GetGuiEventBuffer()->GetLast()) << request.legend;
    }
    EXPECT_EQ(1, model.InsertGuiEventXML(kKmEvent));
}

// An event the operator inserts while no measurement runs waits for the next one: opening and closing stored
// measurements meanwhile (which load and empty the GUI event buffer) lose none of them, and the next run
// takes them in at its start, in the order they were accepted. One inserted once a stop has begun waits too.
TEST_F(TrolleyRunTimeTest, EventsAcceptedWhileNoRunGoesWaitForTheNextRun)
{
    const auto note = [](const std::string& symbol) {
        return "<Event><Symbol>" + symbol + "</Symbol><Origin>2</Origin><Distance Unit=\"m\">999</Distance>"
               "<Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    };
    CDataVectorBuffer* gui = model.GetGuiEventBuffer();
    model.StopTakingEvents();
    model.SetDistance(40.0);
    EXPECT_EQ(-1, model.InsertGuiEventXML(note("A")));
    model.ResetRunData();  // a stored measurement closed
    EXPECT_EQ(-1, model.InsertGuiEventXML(note("B")));
    EXPECT_EQ(-1, model.InsertGuiEventXML(kPointMeasurementEvent));  // a request, never stored
    ASSERT_EQ(0, gui->Append());  // a stored measurement's own events loaded meanwhile
    gui->Reset();
    EXPECT_EQ(-1, gui->GetLast());
    EXPECT_EQ(2, model.GetWaitingEventCount());

    model.StartTakingEvents();
    EXPECT_EQ(0, model.GetWaitingEventCount());
    ASSERT_EQ(1, gui->GetLast());
    for (int index = 0; index <= 1; ++index) {
        CDataEvent* event = EventAt(gui, index);
        ASSERT_NE(nullptr, event);
        EXPECT_EQ(index == 0 ? "A" : "B", event->Content().symbol);
        EXPECT_EQ(0.0, event->Content().distanceValue) << "it stands at the start of the run";
        EXPECT_EQ(index, event->GetAbsIndex());
    }
    model.SetDistance(3.0);
    EXPECT_EQ(2, model.InsertGuiEventXML(note("C")));
    model.StopTakingEvents();
    EXPECT_EQ(2, model.InsertGuiEventXML(note("D")));
    EXPECT_EQ(1, model.GetWaitingEventCount());
    const auto refused = ExceptionOf([&] { model.InsertGuiEventXML("<Event><Symbol>E</Symbol></Event>"); });
    ASSERT_NE(nullptr, refused) << "a text the run could not store is refused as in a run";
    EXPECT_EQ(1, model.GetWaitingEventCount());
}

// The events are stored on the run's steps: a run stopped before its first step gives back the events it took
// (those that waited for it and those sent during it), which wait on, ahead of any accepted since its stop
// began; a run with a step keeps its own. Those still waiting when the core quits are named in the log.
TEST_F(TrolleyRunTimeTest, ARunStoppedBeforeItsFirstStepLeavesItsEventsWaitingForTheNext)
{
    const auto note = [](const std::string& text) {
        return "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>" + text +
               "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    };
    model.SetMeasurementDir(MeasurementFolder("TVK_261212101012"));
    EXPECT_EQ(0, model.InsertGuiEventXML(note("during the run")));
    EventAt(model.GetGuiEventBuffer(), 0)->Content().cardSample = 120;  // sent at the card's sample 120 of this run
    ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
    EXPECT_EQ(1, model.GetWaitingEventCount()) << "the run made no step";
    EXPECT_EQ(-1, model.InsertGuiEventXML(note("after the stop")));

    model.StartTakingEvents();
    CDataVectorBuffer* gui = model.GetGuiEventBuffer();
    ASSERT_EQ(1, gui->GetLast());
    EXPECT_EQ("during the run", EventAt(gui, 0)->Content().description);
    EXPECT_EQ(-1, EventAt(gui, 0)->Content().cardSample) << "a sample of the run before: it stands at the first step";
    EXPECT_EQ("after the stop", EventAt(gui, 1)->Content().description);
    ASSERT_EQ(0, model.MainBuffer().Append());  // a step
    ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
    EXPECT_EQ(0, model.GetWaitingEventCount()) << "the run with a step took its events";

    LogCapture log("ZavLogger");
    EXPECT_EQ(-1, model.InsertGuiEventXML(note("left at the quit")));
    model.TellEventsLeftWaiting();
    EXPECT_EQ(0, model.GetWaitingEventCount());
    EXPECT_EQ(1, log.Count("is not stored, the core quits before a measurement took it: Note \"left at the quit\""));
}

// A point measurement's event is stored on a step of its run: a run stopped before its first step hands the
// request it took on to the next run, whether its record was made or not, and the next run makes it from its
// own first samples, once. A run with a step keeps its own, or gives up, told, the one it could not make. One
// still waiting when the core quits is named in the log.
TEST_F(TrolleyRunTimeTest, APointMeasurementOfARunStoppedBeforeItsFirstStepWaitsForTheNextRun)
{
    const auto request = [](const std::string& text) {
        return "<Event><Symbol>PointMeasurement</Symbol><Origin>2</Origin><Description>" + text +
               "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    };
    const auto madeAndPlaced = [&] {
        model.SetVariableValue("PointMeasurementTrigger", std::string("0"));
        model.SetVariableValue("PointMeasurementEvent", std::string());
    };
    model.SetMeasurementDir(MeasurementFolder("TVK_261212101012"));
    for (const bool recordMade : {false, true}) {
        SCOPED_TRACE(recordMade ? "its record made before the stop" : "stopped before its card samples came");
        LogCapture log("ZavLogger");
        ASSERT_EQ(-1, model.InsertGuiEventXML(request("still pole")));
        if (recordMade)
            madeAndPlaced();
        ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
        EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger")) << "no run takes it until the next one";
        EXPECT_EQ(request("still pole"), model.GetVariableText("PointMeasurementEvent"));
        EXPECT_EQ(1, log.Count("it waits for the next measurement, which makes it from its first card samples: "
                               "PointMeasurement \"still pole\""));
        const auto refused = ExceptionOf([&] { model.InsertGuiEventXML(request("another")); });
        ASSERT_NE(nullptr, refused);
        EXPECT_NE(std::string::npos, refused->message().find("waits for the next run"));

        model.StartTakingEvents();
        EXPECT_EQ("1", model.GetVariableText("PointMeasurementTrigger")) << "the next run takes it";
        madeAndPlaced();
        ASSERT_EQ(0, model.MainBuffer().Append());  // the next run's first step stores it
        ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
        EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger")) << "stored once, by the run with a step";
        EXPECT_EQ("", model.GetVariableText("PointMeasurementEvent"));
        model.MainBuffer().Reset();
        model.StartTakingEvents();
    }

    {
        SCOPED_TRACE("a run with a step whose event could not be made: its module failed, as the run's error says");
        LogCapture log("ZavLogger");
        ASSERT_EQ(0, model.MainBuffer().Append());
        ASSERT_EQ(-1, model.InsertGuiEventXML(request("failed pole")));
        model.SetVariableValue("PointMeasurementTrigger", std::string("0"));  // its record was made
        ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
        EXPECT_EQ(1, log.Count("could not be made and is not stored: PointMeasurement \"failed pole\""));
        EXPECT_EQ("", model.GetVariableText("PointMeasurementEvent")) << "it absorbs no later request";
        EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger"));
    }

    LogCapture log("ZavLogger");
    ASSERT_EQ(-1, model.InsertGuiEventXML(request("left at the quit")));
    model.TellEventsLeftWaiting();
    EXPECT_EQ(1, log.Count("is not stored, the core quits before a measurement took it: PointMeasurement \"left at "
                           "the quit\""));
    EXPECT_EQ("", model.GetVariableText("PointMeasurementEvent"));
}

TEST_F(TrolleyRunTimeTest, InsertionNeedsFactoryAndBuffer)
{
    CTVKDataModel bare;  // no Init: no event factory
    CDataVectorBuffer buffer;
    const auto noFactory = ExceptionOf([&] { bare.InsertEventXML(kKmEvent, &buffer); });
    ASSERT_NE(nullptr, noFactory);
    EXPECT_NE(nullptr, dynamic_cast<ZavLogicException*>(noFactory.get()));
    EXPECT_EQ("TVKDataModel::InsertEventXML - invalid event factory handler", noFactory->message());

    const char* const refused = "TVKDataModel::InsertEventXML - cannot add event into queue!";
    EXPECT_EQ(refused, MessageOf([&] { model.InsertEventXML(kKmEvent, &buffer); }));  // not initialised
    EXPECT_EQ(refused, MessageOf([&] { model.InsertEventXML(kKmEvent, nullptr); }));

    // An evaluation core has no GUI event buffer.
    DataFolder evalFolder;
    ChainedTrolleyModel eval;
    PrepareModel(eval, EVAL, evalFolder);
    const auto noBuffer = ExceptionOf([&] { eval.InsertGuiEventXML(kKmEvent); });
    ASSERT_NE(nullptr, noBuffer);
    EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(noBuffer.get()));
}

TEST_F(TrolleyRunTimeTest, ParseEventAnswersFalseSilently)
{
    LogCapture log("ZavLogger");
    CDataEvent event;
    EXPECT_FALSE(model.ParseEvent("<Event><Symbol>", &event));
    EXPECT_FALSE(model.ParseEvent("<Event/>", &event));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(model.ParseEvent(kPointMeasurementEvent, &event));
    EXPECT_EQ("PointMeasurement", event.Content().symbol);
}

TEST_F(TrolleyRunTimeTest, ResetRunDataKeepsThePointMeasurementEventsAndTheNotifications)
{
    model.SetEvalEventBuffer(new CDataVectorBuffer());
    model.GetEvalEventBuffer()->Init(new CDataEvent[2], 2, true, &model.GetEventsVectorInfo());
    CDataVectorBuffer* buffers[] = {model.GetEventBuffer(), model.GetFileEventBuffer(), model.GetGuiEventBuffer(),
                                    model.GetEvalEventBuffer(), model.GetPointMeasurementEventBuffer()};
    for (CDataVectorBuffer* buffer : buffers)
        ASSERT_EQ(0, model.InsertEventXML(kKmEvent, buffer));
    model.AddNotification("note", 1, "", "");
    model.ResetRunData();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(-1, buffers[i]->GetLast()) << i;
    EXPECT_EQ(0, buffers[4]->GetLast());
    EXPECT_EQ(1, model.GetNotificationCount());
}

TEST_F(TrolleyRunTimeTest, ManualDomainStepCountsAndStopClearsIt)
{
    LogCapture log("ZavLogger");
    for (int i = 0; i < 3; ++i)
        model.ManualDomainStep();
    EXPECT_TRUE(model.IsManualDomainStep());
    EXPECT_EQ(2, model.GetManualDomainStep());
    std::vector<std::string> steps;
    for (const auto& line : log.Lines())
        if (line.second.rfind("ManualDomainStep : ", 0) == 0)
            steps.push_back(line.second);
    EXPECT_EQ((std::vector<std::string>{"ManualDomainStep : 0", "ManualDomainStep : 1", "ManualDomainStep : 2"}), steps);

    model.SetMeasurementDir(MeasurementFolder("TVK_261212101010"));
    model.SetVariable("EventFile", std::string("events.xml"), "", kVariableRuntime);
    model.SetVariable("GPSQuality", 4.0, "", kVariableRuntime);
    ASSERT_EQ("", MessageOf([&] { model.Stop(); }));
    EXPECT_FALSE(model.IsManualDomainStep());
    EXPECT_EQ(-1, model.GetManualDomainStep());
    EXPECT_EQ("", model.GetVariableText("EventFile"));
    EXPECT_EQ("0", model.GetVariableText("GPSQuality"));
    EXPECT_NE(std::string::npos, model.GetVariableText("LastMeasurementPath").find("TVK_261212101010"));
}

TEST_F(TrolleyRunTimeTest, NotesAreSavedAndLoadedByteForByte)
{
    const std::string path = MeasurementFolder("TVK_261212101011");
    model.SetMeasurementDir(path);
    EXPECT_TRUE(model.SaveMeasurementNotes(""));
    EXPECT_TRUE(Poco::File(path + "/Notes.txt").exists());
    EXPECT_EQ(0u, Poco::File(path + "/Notes.txt").getSize());

    const std::string notes = "Kontrola \xc5\xbe\xc3\xa1ry\r\nline two\n\tend";
    ASSERT_TRUE(model.SaveMeasurementNotes(notes));
    EXPECT_EQ(notes, ReadText(path + "/Notes.txt"));
    model.SetVariableValue("MeasurementNotes", std::string("other"));
    model.LoadMeasurementNotes();
    EXPECT_EQ(notes, model.GetVariableText("MeasurementNotes"));
}

TEST_F(TrolleyRunTimeTest, NotesFailuresAreLoggedNotRaised)
{
    LogCapture log("ZavLogger");
    const std::string path = MeasurementFolder("TVK_261212101012");
    model.SetMeasurementDir(path);
    model.SetVariableValue("MeasurementNotes", std::string("before"));
    model.LoadMeasurementNotes();  // no Notes.txt yet
    EXPECT_EQ("before", model.GetVariableText("MeasurementNotes"));
    EXPECT_EQ(1, log.Count("Cannot load MeasurementNotes '" + path + "/Notes.txt'"));

    Poco::File(path).remove(true);  // the folder is gone: the file cannot be written
    EXPECT_FALSE(model.SaveMeasurementNotes("new notes"));
    EXPECT_EQ("new notes", model.GetVariableText("MeasurementNotes"));
    EXPECT_EQ(1, log.Count("Cannot save MeasurementNotes '" + path + "/Notes.txt'!"));
}

TEST_F(TrolleyRunTimeTest, IdleReloadsTheConfigurationAndGivesTheLiveResampler)
{
    CResampler live;
    CResampler loader;
    model.SetLiveResampler(&live);
    model.SetMeasureLoader(&loader);
    model.Configuration.ProcSW.Set("Other", "2", "x", "2020-01-01T00:00:00");
    CSaver saver;
    model.AttachSaver(saver);
    saver.SetFlags(false, false, false);
    model.SetMeasurementDir(MeasurementFolder("TVK_261212101013"));
    Drive(model, {SystemState::HwStandBy, SystemState::HwStart, SystemState::Idle});
    ASSERT_TRUE(model.IsIdle());

    model.SetIdle();
    EXPECT_EQ(&live, model.MainDomain().GetResampler());
    EXPECT_TRUE(saver.GetSaveChannels());
    EXPECT_TRUE(saver.GetSaveSignals());
    EXPECT_TRUE(saver.GetSaveEvents());
    EXPECT_EQ(8, model.GetLimits()->GetCount());  // the configuration was applied
    EXPECT_EQ("TVK-Core", model.Configuration.MeasSW.name);
    EXPECT_EQ("", model.Configuration.ProcSW.name);
    EXPECT_EQ("", model.Configuration.ProcSW.date);
    EXPECT_EQ(folder.Root() + "/data/", model.GetMeasurementPath().substr(0, folder.Root().size() + 6));
    EXPECT_EQ(std::string::npos, model.GetMeasurementPath().find("TVK_261212101013"));

    // Without cfg_zav.xml the switch fails and the domain keeps what it had.
    model.MainDomain().SetResampler(&loader);
    Poco::File(folder.Root() + "/measurement/cfg_zav.xml").remove();
    const auto error = ExceptionOf([&] { model.SetIdle(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLogicException*>(error.get()));
    EXPECT_EQ("TVKDataModel - ChangeMode - Cannot load cfg_zav.xml", error->message());
    EXPECT_NE(nullptr, error->nested());
    EXPECT_EQ(&loader, model.MainDomain().GetResampler());
}

TEST_F(TrolleyRunTimeTest, RecalculationLoadsTheStoredHeaderAndGivesTheLoader)
{
    CResampler live;
    CResampler loader;
    model.SetLiveResampler(&live);
    model.SetMeasureLoader(&loader);
    CSaver saver;
    model.AttachSaver(saver);
    Drive(model, {SystemState::HwStandBy, SystemState::HwStart, SystemState::Idle});
    model.SetIdle();
    const std::string path = MeasurementFolder("TVK_261212101014");
    model.SetMeasurementDir(path);
    Drive(model, {SystemState::RecalculateStart});
    ASSERT_TRUE(model.IsRecalculating());

    // No header.xml in the measurement folder yet.
    const auto missing = ExceptionOf([&] { model.ChangeMode(SystemState::Recalculate); });
    ASSERT_NE(nullptr, missing);
    EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(missing.get()));
    EXPECT_EQ("TVKDataModel - ChangeMode - Cannot load header.xml", missing->message());
    EXPECT_EQ(&live, model.MainDomain().GetResampler());

    folder.Write("data/TVK_261212101014/header.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + model.CreateHeaderXml());
    model.ChangeMode(SystemState::Recalculate);
    EXPECT_EQ(&loader, model.MainDomain().GetResampler());
    EXPECT_FALSE(saver.GetSaveChannels());  // a recalculation leaves the raw channel files alone
    EXPECT_TRUE(saver.GetSaveSignals());
    EXPECT_TRUE(saver.GetSaveEvents());
    EXPECT_EQ("TVK-Core", model.Configuration.ProcSW.name);
    EXPECT_EQ("1.0.0.959", model.Configuration.ProcSW.version);
}

TEST_F(TrolleyRunTimeTest, LifeCycleFailuresNameTheStep)
{
    // A model failure inside a step comes out naming the step; other failures pass unchanged.
    class FailingSegments : public ChainedTrolleyModel {
    public:
        void StartProcess() override { throw ZavModelException("segment start failed"); }
        void OpenSegments() override { throw ZavRuntimeException("open failed"); }
    };
    DataFolder own;
    FailingSegments failing;
    PrepareModel(failing, MEAS, own);
    const auto start = ExceptionOf([&] { failing.Start(); });
    ASSERT_NE(nullptr, start);
    EXPECT_EQ("TVKDataModel - Start - error during initialization", start->message());
    ASSERT_NE(nullptr, start->nested());
    EXPECT_EQ("segment start failed", start->nested()->message());
    EXPECT_EQ("open failed", MessageOf([&] { failing.Open(); }));
}

TEST_F(TrolleyRunTimeTest, StartOfAMeasurementWritesEmptyNotes)
{
    Drive(model, {SystemState::HwStandBy, SystemState::HwStart, SystemState::Idle});
    model.SetIdle();
    const std::string path = MeasurementFolder("TVK_261212101015");
    model.SetMeasurementDir(path);
    model.SetVariableValue("MeasurementNotes", std::string("old"));
    Drive(model, {SystemState::Start});
    ASSERT_TRUE(model.IsMeasuring());
    ASSERT_EQ("", MessageOf([&] { model.Start(); }));
    EXPECT_EQ("", model.GetVariableText("MeasurementNotes"));
    EXPECT_TRUE(Poco::File(path + "/Notes.txt").exists());
}

TEST(TrolleyEvaluation, OpenLoadsHeaderAndNotesCloseClearsTheFolder)
{
    DataFolder folder;
    ChainedTrolleyModel model;
    PrepareModel(model, EVAL, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    const std::string path = folder.Root() + "/data/TVK_261212101016";
    Poco::File(path).createDirectories();
    folder.Write("data/TVK_261212101016/header.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + model.CreateHeaderXml());
    folder.Write("data/TVK_261212101016/Notes.txt", "stored notes");
    model.SetMeasurementDir(path);
    Drive(model, {SystemState::HwStandBy, SystemState::Prepare});
    ASSERT_TRUE(model.IsPreviewing());

    ASSERT_EQ("", MessageOf([&] { model.Open(); }));
    EXPECT_EQ("stored notes", model.GetVariableText("MeasurementNotes"));
    EXPECT_EQ("TVK-Core", model.Configuration.ProcSW.name);
    ASSERT_EQ("", MessageOf([&] { model.Close(); }));
    EXPECT_EQ(std::string::npos, model.GetMeasurementPath().find("TVK_261212101016"));
}
