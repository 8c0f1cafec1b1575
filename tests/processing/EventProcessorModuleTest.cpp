#include "GenericModuleFixture.h"

#include "processing/Domain.h"
#include "processing/modules/EventProcessorModule.h"

#include "core/ZavException.h"
#include "model/StepEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include "TrackRecordOffsets.h"

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using moduletest::LogCapture;
using moduletest::MarkedEventRing;
using moduletest::StepRing;

namespace {


// Main records with "ln" and "km" in domain "TVK", the main (output) and GUI (input) event buffers, and
// the module configured as the main chain configures it.
class EventProcessorModuleTest : public ::testing::Test {
protected:
    EventProcessorModuleTest()
    {
        CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, kLn);
        CSignal* km = model.AddSignal("km", VALUE_FLOAT64, kKm);
        ring = std::make_unique<StepRing>(4, std::vector<CSignal*>{ln, km});
        auto* domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &model, &ring->buffer, nullptr, nullptr);
        model.SetVariable("Kilometrage", 1.0, "", 3);
        module.Init(&model, &ring->buffer);
        module.Init(&output.buffer, "ln", "km", "Kilometrage");
        module.SetFirstInputBuffer(&gui.buffer);
    }

    // A record at that track distance and km; the model's distance follows it.
    int Step(double track, double km)
    {
        model.SetDistance(track);
        return ring->Append({{kLn, track}, {kKm, km}});
    }
    std::vector<int> Listed(int record) const
    {
        std::vector<int> indices;
        const CDataVector* step = ring->buffer.Get(record);
        for (int i = 0; i < step->GetIndexCount(); ++i)
            indices.push_back(step->GetIndex(i));
        return indices;
    }

    ChainModel model;
    std::unique_ptr<StepRing> ring;
    MarkedEventRing output{20};
    MarkedEventRing gui{20};
    CEventProcessorModule module;
};

}  // namespace

TEST_F(EventProcessorModuleTest, OperatorEventWithoutLocationIsPlacedOnTheCurrentRecord)
{
    LogCapture log;
    module.Start();
    EXPECT_EQ("TVK", module.GetLocationGroup());
    gui.Append("Note", 0.0, "m", 3.0);
    Step(10.0, 1010.0);
    module.Process();

    ASSERT_EQ(0, output.buffer.GetLast()) << "copied into the output buffer";
    const CDataEvent* placed = output.At(0);
    EXPECT_EQ("Note", placed->Content().symbol);
    EXPECT_DOUBLE_EQ(1010.0, placed->Content().locationValue);
    EXPECT_DOUBLE_EQ(3.0, placed->Content().distanceValue) << "the distance of the moment the GUI inserted it";
    EXPECT_EQ("km", placed->Content().locationSymbol);
    EXPECT_EQ("TVK", placed->Content().locationGroup);
    EXPECT_EQ(0, placed->Content().sampleIndex);
    EXPECT_EQ("TVK", placed->Content().sampleIndexGroup);
    EXPECT_EQ(std::vector<int>{0}, Listed(0));
    EXPECT_EQ(0, gui.buffer.GetState()->GetMaxTo()) << "the input event is marked handled";
    EXPECT_EQ(1, module.GetNextOutputEvent());
    EXPECT_TRUE(log.Contains("Event inserted [0] = Symbol: Note, Location: 1010.00, Event Location: 0.00, SampleIndex: 0"));

    Step(10.25, 1010.25);
    module.Process();
    EXPECT_EQ(0, output.buffer.GetLast()) << "an event is placed once";
}

TEST_F(EventProcessorModuleTest, EventAheadWaitsForItsLocationInTheDirectionOfTheKilometrage)
{
    for (double direction : {1.0, -1.0}) {
        SCOPED_TRACE(direction);
        ChainModel fresh;
        CSignal* ln = fresh.AddSignal("ln", VALUE_FLOAT64, kLn);
        CSignal* km = fresh.AddSignal("km", VALUE_FLOAT64, kKm);
        StepRing steps(10, {ln, km});
        MarkedEventRing out(10);
        MarkedEventRing in(10);
        fresh.SetVariable("Kilometrage", direction, "", 3);
        CEventProcessorModule processor;
        processor.Init(&fresh, &steps.buffer);
        processor.Init(&out.buffer, "ln", "km", "Kilometrage");
        processor.SetFirstInputBuffer(&in.buffer);
        processor.Start();
        in.Append("Bridge", 1500.0, "m");
        in.Append("Note", 0.0, "m");
        const double start = direction > 0 ? 1400.0 : 1600.0;
        for (int i = 0; i < 4; ++i) {
            steps.Append({{kKm, start + direction * 50.0 * i}});
            processor.Process();
            const bool reached = i >= 2;
            EXPECT_EQ(reached ? 1 : -1, out.buffer.GetLast()) << "record " << i << ": the note waits behind the bridge";
        }
        EXPECT_EQ(0, steps.buffer.Get(1)->GetIndexCount());
        EXPECT_EQ(2, steps.buffer.Get(2)->GetIndexCount()) << "both on the first record at or past 1500 m";
        EXPECT_EQ("Bridge", out.At(0)->Content().symbol);
        EXPECT_EQ("Note", out.At(1)->Content().symbol);
    }
}

// An event that names a location the run ends before (a Note located at 20 m, the run's last step at 9.25 m): the
// stop places it on the last step, with the Distance it came with, and the operator learns where it went.
TEST_F(EventProcessorModuleTest, AnEventWhoseLocationTheRunEndsBeforeIsPlacedOnTheLastStepTold)
{
    module.Start();
    CDataEvent* located = gui.Append("Note", 20.0, "m", 3.0);
    located->Content().description = "at the bridge";
    for (int step = 0; step < 4; ++step) {
        Step(8.5 + 0.25 * step, 8.5 + 0.25 * step);
        module.Process();
    }
    EXPECT_EQ(-1, output.buffer.GetLast()) << "it waits for its location";
    EXPECT_EQ(0, model.GetNotificationCount());
    module.Stop();
    ASSERT_EQ(0, output.buffer.GetLast());
    EXPECT_EQ(3, output.At(0)->Content().sampleIndex);
    EXPECT_DOUBLE_EQ(3.0, output.At(0)->Content().distanceValue);
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("The event \"at the bridge\" is placed on the last step: the run ended before it reached its location.",
              model.GetNotification(0)->GetText());
    EXPECT_EQ("EventProcessorModule - the event \"at the bridge\" names its location at 20.00 m, which the run ended "
              "before it reached: it is placed on its last step, 3, with its Distance of 3.00 m",
              model.GetNotification(0)->GetTechnicalDetail());
}

TEST_F(EventProcessorModuleTest, ModuleEventsBelongToTheRecordOfTheirSampleIndex)
{
    LogCapture log;
    module.Start();
    Step(1.0, 1001.0);
    Step(2.0, 1002.0);
    Step(3.0, 1003.0);
    module.Process();
    CDataEvent* event = output.Append("Limit", 0.0, "km", std::nan(""));
    event->Content().sampleIndex = 1;
    Step(4.0, 1004.0);
    module.Process();
    EXPECT_EQ(std::vector<int>{0}, Listed(1));
    EXPECT_DOUBLE_EQ(2.0, event->Content().distanceValue);
    EXPECT_DOUBLE_EQ(1.002, event->Content().locationValue) << "km in the event's unit km";

    // Record 0 has left the ring of four records by now.
    CDataEvent* late = output.Append("Limit", 0.0, "m", std::nan(""));
    late->Content().sampleIndex = 0;
    Step(5.0, 1005.0);
    module.Process();
    EXPECT_TRUE(log.Contains(
        "Event error [1] = Symbol: Limit, Location: 1005.00, Event Location: 0.00, SampleIndex: 0 - incorrect SampleIndex"));
    EXPECT_EQ(2, module.GetNextOutputEvent()) << "the event counts as placed";
}

TEST_F(EventProcessorModuleTest, FullListAndOverwrittenEventsAndFailures)
{
    module.Start();
    for (int i = 0; i < 11; ++i)
        gui.Append("Note");
    Step(1.0, 1001.0);
    module.Process();
    EXPECT_EQ(10, ring->buffer.Get(0)->GetIndexCount()) << "a record lists at most ten events";
    EXPECT_EQ(11, module.GetNextOutputEvent());

    MarkedEventRing small(2);
    CEventProcessorModule processor;
    processor.Init(&model, &ring->buffer);
    processor.Init(&small.buffer, "ln", "km", "Kilometrage");
    processor.Start();
    for (int i = 0; i < 3; ++i)
        small.Append("Note");
    auto error = ExceptionOf([&] { processor.Process(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("EventProcessorModule - Process - ", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("Missing event processed = 0, first = 1", error->nested()->message());

    error = ExceptionOf([&] { processor.Init(nullptr, "ln", "km", "Kilometrage"); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("EventProcessorModule::Init - Invalid buffer handler", error->message());

    CEventProcessorModule unknown;
    unknown.Init(&model, &ring->buffer);
    unknown.Init(&small.buffer, "ln", "kmx", "Kilometrage");
    error = ExceptionOf([&] { unknown.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("EventProcessorModule - Start - ", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("EventProcessorModule::Start - Unknown location signal : kmx", error->nested()->message());
}

namespace {

// An event ring that counts its reads of events.
class CountedReads : public CDataVectorBuffer {
public:
    CDataVector* Get(int index) const override
    {
        ++reads;
        return CDataVectorBuffer::Get(index);
    }
    mutable int reads = 0;
};

}  // namespace

// A step whose list of ten is full takes the further events placed on it, also one another module placed there after
// a thousand events of the next step: a reader of the step's events (the saver, the kilometre module) finds them all,
// in the order of their placing, reading no more events than the step's own.
TEST_F(EventProcessorModuleTest, TheEventsOfAFullStepAreReadAtTheCostOfTheStepsOwn)
{
    moduletest::MarkedEventRingOf<CountedReads> events(2000);
    CEventProcessorModule processor;
    processor.Init(&model, &ring->buffer);
    processor.Init(&events.buffer, "ln", "km", "Kilometrage");
    processor.Start();
    const auto added = [&](int count, const std::string& symbol) {
        for (int i = 0; i < count; ++i)
            events.Append(symbol, 0.0, "m", std::nan(""));
    };
    const int crowded = Step(1.0, 1001.0);
    added(12, "Note");
    processor.Process();
    Step(1.25, 1001.25);
    added(1000, "Next");
    processor.Process();
    CDataEvent* late = events.Append("Limit", 0.0, "m", std::nan(""));
    late->Content().sampleIndex = crowded;
    Step(1.5, 1001.5);
    processor.Process();
    ASSERT_EQ(1013, processor.GetNextOutputEvent());

    std::vector<int> expected;
    for (int index = 0; index < 12; ++index)
        expected.push_back(index);
    expected.push_back(1012);
    std::vector<int> read;
    events.buffer.reads = 0;
    StepEvents::ForEach(*ring->buffer.Get(crowded), events.buffer, [&](int index) { read.push_back(index); });
    EXPECT_EQ(expected, read);
    // Each event beyond the list once to follow it back, and each event once more for its place among the step's.
    EXPECT_LE(events.buffer.reads, 3 + static_cast<int>(expected.size())) << "none of the next step's events";
}

// An event made at a distance of its own (a point measurement at its window) belongs to the step that holds that
// distance: placed there when the step was made already, waited for when it is still to come, and at the stop
// placed on the last step. Its distance stays its own; the step gives its location.
TEST_F(EventProcessorModuleTest, AnEventMadeAtItsOwnDistanceIsPlacedOnTheStepHoldingIt)
{
    LogCapture log;
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    module.Start();
    for (int step = 0; step < 3; ++step)
        Step(0.25 * step, 1000.0 + 0.25 * step);
    module.Process();
    const auto made = [&](double distance) {
        CDataEvent* event = output.Append("PointMeasurement", 0.0, "m", distance);
        event->Content().placedAtItsDistance = true;
        return event;
    };
    CDataEvent* behind = made(0.30);
    CDataEvent* ahead = made(1.10);
    Step(0.75, 1000.75);
    module.Process();
    EXPECT_EQ(1, behind->Content().sampleIndex) << "the step [0.25, 0.5) was made before";
    EXPECT_DOUBLE_EQ(0.30, behind->Content().distanceValue);
    EXPECT_DOUBLE_EQ(1000.25, behind->Content().locationValue);
    EXPECT_EQ(std::vector<int>{0}, Listed(1));
    EXPECT_EQ(1, module.GetNextOutputEvent()) << "the step [1.0, 1.25) is still to come";

    Step(1.0, 1001.0);
    module.Process();
    EXPECT_EQ(4, ahead->Content().sampleIndex);
    EXPECT_DOUBLE_EQ(1.10, ahead->Content().distanceValue);
    EXPECT_DOUBLE_EQ(1001.0, ahead->Content().locationValue);

    CDataEvent* beyondTheLast = made(3.0);
    module.Stop();
    EXPECT_EQ(4, beyondTheLast->Content().sampleIndex) << "the run ended before its step";
    EXPECT_DOUBLE_EQ(3.0, beyondTheLast->Content().distanceValue);
    EXPECT_EQ(3, module.GetNextOutputEvent());
}

// A replay brings each of the GUI's events with the step the run stored it on: it stands there with its stored
// Distance, whatever its location says (the km where the run placed it, here never reached) and though the event
// before it stood on a later step, behind which it waits. One whose step the replay does not reach stands on the
// last step at the stop, untold: its loader gives an event of a step the stored measurement lacks that measurement's
// last step, so that the stop is that of a replay ended before its end (a read that failed), which stores nothing.
// The GUI's event keeps the place as its copy does.
TEST_F(EventProcessorModuleTest, AReplayedEventStandsOnTheStepTheRunStoredItOn)
{
    module.Start();
    const auto stored = [&](const std::string& symbol, int64_t step, double distance) {
        CDataEvent* event = gui.Append(symbol, 2000.0, "m", distance);
        event->Content().storedStep = step;
        return event;
    };
    stored("Bridge", 3, 0.8);
    CDataEvent* note = stored("Note", 1, 0.3);
    stored("Late", 9, 2.4);
    for (int step = 0; step < 3; ++step) {
        Step(0.25 * step, 1000.0 + 0.25 * step);
        module.Process();
    }
    EXPECT_EQ(-1, output.buffer.GetLast()) << "the Note waits behind the bridge's step";
    Step(0.75, 1000.75);
    module.Process();
    ASSERT_EQ(1, output.buffer.GetLast());
    EXPECT_EQ(std::vector<int>{0}, Listed(3));
    EXPECT_EQ(std::vector<int>{1}, Listed(1));
    for (const CDataEvent* placed : {static_cast<const CDataEvent*>(output.At(1)), static_cast<const CDataEvent*>(note)}) {
        EXPECT_EQ(1, placed->Content().sampleIndex);
        EXPECT_DOUBLE_EQ(0.3, placed->Content().distanceValue);
        EXPECT_DOUBLE_EQ(1000.25, placed->Content().locationValue);
    }
    EXPECT_EQ(1, gui.buffer.GetState()->GetMaxTo()) << "the last one's step is still to come";
    module.Stop();
    ASSERT_EQ(2, output.buffer.GetLast());
    EXPECT_EQ(3, output.At(2)->Content().sampleIndex);
    EXPECT_DOUBLE_EQ(2.4, output.At(2)->Content().distanceValue);
    EXPECT_EQ(0, model.GetNotificationCount()) << "no place derived from a replay ended early is told";
}

// A replayed event the run stored before it placed it, of which events.xml holds no place (a located Note the run
// never reached before its core was killed, and the Note behind it): each stands on the step of the Distance it was
// sent at, whatever its location says, in its order; at the stop, one whose step the replay does not reach stands on
// the last step.
TEST_F(EventProcessorModuleTest, AReplayedEventWithoutAPlaceStandsAtTheDistanceItWasSentAt)
{
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    module.Start();
    const auto sent = [&](const std::string& symbol, double location, double distance) {
        CDataEvent* event = gui.Append(symbol, location, "m", distance);
        event->Content().placedAtItsDistance = true;
        return event;
    };
    CDataEvent* located = sent("Bridge", 5000.0, 0.30);
    CDataEvent* behind = sent("Note", 0.0, 0.55);
    CDataEvent* beyond = sent("Note", 0.0, 9.0);
    for (int step = 0; step < 3; ++step) {
        Step(0.25 * step, 1000.0 + 0.25 * step);
        module.Process();
    }
    EXPECT_EQ(1, located->Content().sampleIndex);
    EXPECT_EQ(2, behind->Content().sampleIndex);
    EXPECT_DOUBLE_EQ(0.55, behind->Content().distanceValue);
    EXPECT_DOUBLE_EQ(1000.5, behind->Content().locationValue);
    EXPECT_EQ(std::vector<int>{0}, Listed(1));
    EXPECT_EQ(std::vector<int>{1}, Listed(2));
    module.Stop();
    EXPECT_EQ(2, beyond->Content().sampleIndex);
    EXPECT_DOUBLE_EQ(9.0, beyond->Content().distanceValue);
    EXPECT_EQ(2, output.buffer.GetLast());
}

// An event ring that would give away an event before it is placed or stored ends the run told, naming the count,
// rather than lose that event and, with it, every later one unseen: the input event the ring gave to a newer one
// before it was placed; a copy into an output ring whose every record holds an event not stored yet; a replayed
// event read only after its step left the ring of steps.
TEST_F(EventProcessorModuleTest, AnEventGivenAwayBeforeItIsPlacedOrStoredEndsTheRunTold)
{
    const auto innermost = [](const std::function<void()>& action) {
        const auto error = ExceptionOf(action);
        const Poco::Exception* cause = error.get();
        while (cause != nullptr && cause->nested() != nullptr)
            cause = cause->nested();
        return cause != nullptr ? cause->message() : std::string("nothing raised");
    };
    module.Start();
    MarkedEventRing smallGui(2);
    module.SetFirstInputBuffer(&smallGui.buffer);
    for (int i = 0; i < 3; ++i)
        smallGui.Append("Note", 5000.0);
    Step(0.0, 1000.0);
    EXPECT_EQ("EventProcessorModule::GetNextEvent - event 0 left its buffer of 2 events before it was placed",
              innermost([&] { module.Process(); }));

    MarkedEventRing smallOutput(2);
    CEventProcessorModule full;
    full.Init(&model, &ring->buffer);
    full.Init(&smallOutput.buffer, "ln", "km", "Kilometrage");
    full.SetFirstInputBuffer(&gui.buffer);
    full.Start();
    gui.Append("Note");
    gui.Append("Note");
    full.Process();
    gui.Append("Note");
    Step(0.25, 1000.25);
    EXPECT_EQ("EventProcessorModule::CopyToOutput - 2 events are not stored yet and the event buffer holds 2: one "
              "more would take the place of the oldest before it is stored",
              innermost([&] { full.Process(); }));
    smallOutput.buffer.CountStored(2);  // as the saver does once their steps are written
    full.Process();
    EXPECT_EQ(2, smallOutput.buffer.GetLast()) << "the third once the first two are stored";

    StepRing steps(4, {model.Signals.items[0], model.Signals.items[1]});
    MarkedEventRing replayed(4);
    CEventProcessorModule replay;
    replay.Init(&model, &steps.buffer);
    replay.Init(&output.buffer, "ln", "km", "Kilometrage");
    replay.SetFirstInputBuffer(&replayed.buffer);
    replay.Start();
    for (int step = 0; step < 5; ++step) {
        steps.Append({{kLn, 0.25 * step}, {kKm, 1000.0 + 0.25 * step}});
        replay.Process();
    }
    replayed.Append("Note")->Content().storedStep = 0;
    steps.Append({{kLn, 1.25}, {kKm, 1001.25}});
    EXPECT_EQ("EventProcessorModule::ProcessData - the stored event 0 cannot be placed on its step 0: the replay read "
              "it only after the step had left the buffer of steps",
              innermost([&] { replay.Process(); }));
}

// An operator's event sent during a run stands where the trolley was when it was sent, however far behind the card
// the data thread runs: at the track position of the first card sample taken after it, once the distance resampler
// has examined that sample, on the step that holds it. Where the card gave that sample away, or the run stopped
// before it was examined, the event stands at the nearest position known after it, and the operator is told.
// A pause at a pole may last far longer than the card's ring: every sample of it was examined at the one position
// where the trolley stands, and an event sent during it stands there untold, though it is placed after the resume.
TEST_F(EventProcessorModuleTest, AnEventSentDuringAPauseLongerThanTheCardsRingStandsWhereTheTrolleyPausedUntold)
{
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    CCardSamplePositions& positions = model.CardSamplePositions();
    StepRing card(64, {model.FindSignal("ln")});
    for (int sample = 0; sample <= 310; ++sample)  // the card's ring by the time the event is placed
        card.Append({});
    positions.Start(card.buffer);
    module.Start();
    for (int sample = 0; sample <= 10; ++sample)
        positions.Note(sample, 0.05 * sample);  // 5 cm a sample up to the pause at 0.50 m
    CDataEvent* event = gui.Append("Note", 0.0, "m", 0.10);
    event->Content().description = "at the paused pole";
    event->Content().cardSample = 20;
    for (int sample = 11; sample <= 300; ++sample)  // the pause: more than four rings
        positions.Note(sample, 0.55);
    for (int sample = 301; sample <= 310; ++sample)
        positions.Note(sample, 0.55 + 0.05 * (sample - 300));
    for (int step = 0; step < 4; ++step)
        Step(0.25 * step, 1000.0 + 0.25 * step);
    module.Process();
    ASSERT_EQ(0, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(0.55, output.At(0)->Content().distanceValue);
    EXPECT_EQ(2, output.At(0)->Content().sampleIndex) << "the step [0.5, 0.75)";
    EXPECT_EQ(0, model.GetNotificationCount());
}

TEST_F(EventProcessorModuleTest, AnOperatorsEventStandsWhereTheTrolleyWasWhenItWasSent)
{
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    CCardSamplePositions& positions = model.CardSamplePositions();
    StepRing card(64, {model.FindSignal("ln")});  // the card's ring of the run: its newest is sample 40
    for (int sample = 0; sample <= 40; ++sample)
        card.Append({});
    positions.Start(card.buffer);
    module.Start();
    const auto examine = [&](int from, int to) {
        for (int sample = from; sample <= to; ++sample)
            positions.Note(sample, 0.05 * sample);  // 5 cm a sample
    };
    const auto sent = [&](const char* text, int64_t cardSample) {
        CDataEvent* event = gui.Append("Note", 0.0, "m", 0.10);  // where the data thread was when it came
        event->Content().description = text;
        event->Content().cardSample = cardSample;
    };
    sent("at the pole", 12);
    examine(0, 10);
    for (int step = 0; step < 2; ++step)
        Step(0.25 * step, 1000.0 + 0.25 * step);
    module.Process();
    EXPECT_EQ(-1, output.buffer.GetLast()) << "its card sample is not examined yet";

    examine(11, 16);
    Step(0.5, 1000.5);
    module.Process();
    ASSERT_EQ(0, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(0.60, output.At(0)->Content().distanceValue) << "sample 12's position";
    EXPECT_EQ(2, output.At(0)->Content().sampleIndex) << "the step [0.5, 0.75)";
    EXPECT_DOUBLE_EQ(1000.5, output.At(0)->Content().locationValue);
    EXPECT_EQ(std::vector<int>{0}, Listed(2));
    EXPECT_EQ(2, gui.At(0)->Content().sampleIndex) << "the operator's own event names the same step";
    EXPECT_DOUBLE_EQ(0.60, gui.At(0)->Content().distanceValue);
    EXPECT_EQ(0, model.GetNotificationCount());

    sent("given away", 18);  // the card gave 18 away: 20 is the nearest examined after it
    examine(20, 24);
    Step(0.75, 1000.75);
    Step(1.0, 1001.0);
    module.Process();
    ASSERT_EQ(1, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(1.0, output.At(1)->Content().distanceValue);
    EXPECT_EQ(4, output.At(1)->Content().sampleIndex);
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("The event \"given away\" is placed where the trolley was after it was sent: the track position at its "
              "sending was lost.",
              model.GetNotification(0)->GetText());

    sent("before the run's ring", 0);  // sent before the card emptied its ring for the run: its first sample
    Step(1.25, 1001.25);
    module.Process();
    ASSERT_EQ(2, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(0.0, output.At(2)->Content().distanceValue) << "sample 0's position";
    EXPECT_EQ(5, output.At(2)->Content().sampleIndex) << "step 0 left the ring of four: the step being processed";

    sent("after the last", 30);  // the card took it, the data thread never read it
    module.Stop();
    ASSERT_EQ(3, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(1.20, output.At(3)->Content().distanceValue) << "the run's last position";
    EXPECT_EQ(4, output.At(3)->Content().sampleIndex);
    ASSERT_EQ(2, model.GetNotificationCount());
    EXPECT_EQ("The event \"after the last\" is placed at the run's last position: the run stopped before the track "
              "position at its sending was read.",
              model.GetNotification(1)->GetText());
}

// A data thread far behind the card may examine more samples in one pass than the card's ring holds before the step
// of an operator's event is made: the position of the card sample asked for when the event was sent is kept for the
// run, and the event stands there untold.
TEST_F(EventProcessorModuleTest, AnEventStandsWhereItWasSentThoughMoreSamplesThanTheRingHoldsWereExaminedSince)
{
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    CCardSamplePositions& positions = model.CardSamplePositions();
    StepRing card(64, {model.FindSignal("ln")});
    for (int sample = 0; sample <= 10; ++sample)
        card.Append({});
    positions.Start(card.buffer);
    module.Start();
    CDataEvent* event = gui.Append("Note", 0.0, "m", 0.10);
    event->Content().description = "pole 18";
    event->Content().cardSample = positions.AskForTheNext(card.buffer);  // sample 11, as the operator's thread asks
    for (int sample = 11; sample <= 300; ++sample)
        card.Append({});
    const int newest = positions.NewestToExamine(card.buffer);  // one pass of the distance resampler
    for (int sample = 0; sample <= newest; ++sample)
        positions.Note(sample, 0.01 * sample);  // 1 cm a sample: a position of its own each
    Step(0.0, 1000.0);
    module.Process();
    ASSERT_EQ(0, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(0.11, output.At(0)->Content().distanceValue) << "sample 11's position";
    EXPECT_EQ(0, output.At(0)->Content().sampleIndex);
    EXPECT_EQ(0, model.GetNotificationCount());
}

// An operator's event sent right before the stop, after which the card took no sample: the trolley went no further
// than the card's newest sample, and the event stands there without a word.
TEST_F(EventProcessorModuleTest, AnEventAfterWhichTheCardTookNoSampleStandsAtItsNewest)
{
    dynamic_cast<CDomain*>(model.FindDomainBySignalName("ln"))->SetResamplingParams("ln", "Equidistant", "m", "0.25");
    CCardSamplePositions& positions = model.CardSamplePositions();
    StepRing card(64, {model.FindSignal("ln")});
    for (int sample = 0; sample <= 12; ++sample)
        card.Append({});
    positions.Start(card.buffer);
    for (int sample = 0; sample <= 12; ++sample)
        positions.Note(sample, 0.05 * sample);
    module.Start();
    for (int step = 0; step < 3; ++step)
        Step(0.25 * step, 1000.0 + 0.25 * step);
    CDataEvent* event = gui.Append("Note", 0.0, "m", 0.10);
    event->Content().description = "at the stop";
    event->Content().cardSample = 13;  // the card's next sample, never taken
    module.Stop();
    ASSERT_EQ(0, output.buffer.GetLast());
    EXPECT_DOUBLE_EQ(0.60, output.At(0)->Content().distanceValue) << "the newest sample's position";
    EXPECT_EQ(2, output.At(0)->Content().sampleIndex) << "the last step";
    EXPECT_EQ(0, model.GetNotificationCount()) << model.GetNotification(0)->GetText();
}
