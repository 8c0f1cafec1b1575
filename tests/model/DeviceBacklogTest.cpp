// How far the data thread is behind each device, and what its ring's writers waited, as a GUI asks for it again
// and again: the most and the waits since that GUI asked last, also when it asks seldom, and nothing of a run
// before.
#include "model/DeviceBacklog.h"

#include <gtest/gtest.h>

#include <string>

TEST(DeviceBacklogTest, EachReaderLearnsTheMostAndTheWaitsSinceItAskedLast)
{
    CDeviceBacklog backlog;
    CDeviceBacklog::Seen gui;
    CDeviceBacklog::Seen otherGui;
    EXPECT_EQ("", backlog.Text(gui)) << "before the run's first step";
    backlog.Note("VNX01", 10, 9, 0);
    backlog.Note("BRX01", 100, 80, 1000);
    backlog.Note("BRX01", 130, 125, 1500);
    EXPECT_EQ("BRX01 5 20 20 500 500; VNX01 1 1 1 0 0", backlog.Text(gui));
    backlog.Note("BRX01", 140, 137, 1600);
    EXPECT_EQ("BRX01 3 3 20 100 600; VNX01 1 0 1 0 0", backlog.Text(gui)) << "VNX01 was not noted since";
    EXPECT_EQ("BRX01 3 20 20 600 600; VNX01 1 1 1 0 0", backlog.Text(otherGui))
        << "each reader has its own last question";
    backlog.Note("BRX01", 150, -1, 9000);
    EXPECT_EQ(3, backlog.Get("BRX01").now) << "a step that took none of the card's records tells nothing";
    EXPECT_EQ(0, backlog.Get("GPS01").most);
}

TEST(DeviceBacklogTest, AReaderThatAskedLongAgoLearnsTheMostOfTheStepsKept)
{
    CDeviceBacklog backlog;
    CDeviceBacklog::Seen gui;
    backlog.Note("BRX01", 500, 0, 0);
    for (int step = 0; step < CDeviceBacklog::kHistory; ++step)
        backlog.Note("BRX01", step + 2, step, step);
    EXPECT_EQ("BRX01 2 2 500 1023 1023", backlog.Text(gui))
        << "the 500 is older than the steps kept; the run keeps it, and every wait";
}

TEST(DeviceBacklogTest, ARunStartsWithNoBacklogAndNoWait)
{
    CDeviceBacklog backlog;
    CDeviceBacklog::Seen gui;
    backlog.Note("BRX01", 60, 10, 7000);
    backlog.Clear();
    EXPECT_EQ("", backlog.Text(gui));
    backlog.Note("BRX01", 12, 10, 7200);
    backlog.Note("BRX01", 13, 10, 7300);
    EXPECT_EQ("BRX01 3 3 3 100 100", backlog.Text(gui))
        << "the run before is not this run's, though the GUI never asked";
    EXPECT_EQ("BRX01 3 3 3 100 100", backlog.Text());
}
