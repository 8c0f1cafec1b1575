// The card sample an operator's mark or command is given when the core accepts it: the run takes marks from its
// start on, while the card empties its ring only when the run measures; a mark made in between came before every
// sample of the run. A stop ends the run's card samples with the one before its own.
#include "model/CardSamplePositions.h"
#include "model/CommandSamples.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"

#include <gtest/gtest.h>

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
