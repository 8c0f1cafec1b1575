// The card sample an operator's mark or command is given when the core accepts it: the run takes marks from its
// start on, while the card empties its ring only when the run measures; a mark made in between came before every
// sample of the run. A stop ends the run's card samples with the one before its own.
#include "model/CardSamplePositions.h"
#include "model/CommandSamples.h"
#include "model/DataModel.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct CardRing {
    CDataVectorBuffer ring;
    CardRing() { ring.Init(new CDataVector[64], 64, true, nullptr); }
    void Take(int samples)
    {
        for (int i = 0; i < samples; ++i)
            ring.Append();
    }
};

}  // namespace

TEST(CardSampleMarksTest, AMarkBeforeTheCardEmptiedItsRingForTheRunIsGivenTheRunsFirstSample)
{
    CardRing card;
    card.Take(300);  // the run before's samples, 0 .. 299
    CCardSamplePositions positions;
    EXPECT_EQ(-1, positions.NextSample()) << "no run began";
    positions.BeginRun(&card.ring);
    EXPECT_EQ(0, positions.NextSample()) << "the ring still counts the run before's samples";
    EXPECT_EQ(0, positions.AskForTheNext(card.ring));
    positions.Start(card.ring);  // the data thread's start, still before the card's
    EXPECT_EQ(0, positions.AskForTheNext(card.ring));

    card.ring.Reset();  // the card measures: the run's ring
    EXPECT_EQ(0, positions.NextSample());
    card.Take(5);
    EXPECT_EQ(5, positions.NextSample());
    EXPECT_EQ(5, positions.AskForTheNext(card.ring));

    positions.BeginRun(&card.ring);  // the next run, before the card empties its ring again
    EXPECT_EQ(0, positions.NextSample());
}

TEST(CardSampleMarksTest, AStopEndsTheRunsCardSamplesWithTheOneBeforeItsOwn)
{
    CCommandSamples commands;
    EXPECT_EQ(120, commands.NewestOfRun(120)) << "no stop yet";
    commands.Note(SystemState::Pause, 40);
    commands.Note(SystemState::Resume, 70);
    EXPECT_EQ(120, commands.NewestOfRun(120)) << "a pause or resume ends nothing";
    commands.Note(SystemState::Stop, 100);
    EXPECT_EQ(99, commands.NewestOfRun(120)) << "the card sampled on until its thread took the stop";
    EXPECT_EQ(80, commands.NewestOfRun(80)) << "the card's newest, where it took no sample since";
    EXPECT_EQ(40, commands.SampleOf(SystemState::Pause));
    EXPECT_EQ(70, commands.SampleOf(SystemState::Resume));
    EXPECT_EQ(-1, commands.SampleOf(SystemState::Idle));
    commands.Note(SystemState::Stop, 0);
    EXPECT_EQ(-1, commands.NewestOfRun(120)) << "stopped before the card took a sample of the run";
    commands.Clear();
    EXPECT_EQ(120, commands.NewestOfRun(120));
    EXPECT_EQ(-1, commands.SampleOf(SystemState::Pause));
}

namespace {

// The state machine's log: the line of a request is written once the request is visible to every thread, and the
// channel looks at what the data thread would find at that moment.
class AtEachRequest : public Poco::Channel {
public:
    explicit AtEachRequest(std::function<void(const std::string&)> look) : m_look(std::move(look)) {}
    void log(const Poco::Message& message) override
    {
        if (message.getText().rfind("SystemState::Change (", 0) == 0)
            m_look(message.getText());
    }

private:
    std::function<void(const std::string&)> m_look;
};

}  // namespace

// A thread that takes a newly requested pause or resume (the data thread, without the model's lock) finds the card
// sample at which the core accepted it already noted: never none, never that of the command of its kind before it.
TEST(CardSampleMarksTest, ACommandsCardSampleIsNotedBeforeItsRequestIsVisible)
{
    CardRing card;
    CDataModel model;
    model.CardSamplePositions().Start(card.ring);
    std::vector<std::string> seen;
    Poco::AutoPtr<AtEachRequest> channel = new AtEachRequest([&](const std::string& line) {
        const CCommandSamples& commands = model.CommandSamples();
        if (line.find("-> Pause)") != std::string::npos)
            seen.push_back("pause at " + std::to_string(commands.SampleOf(SystemState::Pause)));
        if (line.find("-> Resume)") != std::string::npos)
            seen.push_back("resume at " + std::to_string(commands.SampleOf(SystemState::Resume)));
    });
    Poco::Logger& logger = Poco::Logger::get("CardSampleMarksTest.Requests");
    logger.setChannel(channel);
    logger.setLevel(Poco::Message::PRIO_TRACE);
    model.GetSystemState().SetLogger(&logger);
    // No thread observes the states: each request becomes the state, its follow-up included, at the next polls.
    const auto settle = [&] {
        for (int poll = 0; poll < 3; ++poll)
            model.GetState();
    };
    for (SystemState state : {SystemState::HwStandBy, SystemState::HwStart, SystemState::Start}) {
        ASSERT_TRUE(model.ChangeState(state)) << static_cast<int>(state);
        settle();
    }
    ASSERT_EQ(SystemState::Measure, model.GetState());
    const auto command = [&](SystemState state, int samplesBefore) {
        card.Take(samplesBefore);
        ASSERT_TRUE(model.ChangeState(state)) << static_cast<int>(state);
        settle();
    };
    command(SystemState::Pause, 10);
    command(SystemState::Resume, 5);
    command(SystemState::Pause, 7);
    EXPECT_EQ((std::vector<std::string>{"pause at 10", "resume at 15", "pause at 22"}), seen);
    model.GetSystemState().SetLogger(nullptr);
}
