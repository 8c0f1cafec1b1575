// A GUI connection reads a channel's k and q while the data thread sets them, and while a reload of the
// configuration gives the channel a new calibration: every pair read is a pair that was set, never the k of
// one and the q of another.
#include "processing/ChainFixture.h"

#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using chaintest::ChainModel;

namespace {

// Every pair the writer sets has q = -k.
std::unique_ptr<CCalibrationTypeKQ> KQ(double k)
{
    auto kq = std::make_unique<CCalibrationTypeKQ>();
    kq->Init(k, -k);
    return kq;
}

}  // namespace

TEST(CalibrationPairConcurrency, KAndQAreReadAsOnePairWhileSetAndReplaced)
{
    const int kPairs = 100000;
    // Every this many pairs the channel gets a new calibration, as a reload gives it; the others are set in
    // place, as a command does.
    const int kReloadEvery = 16;
    ChainModel model;
    CChannel* channel = model.AddChannel(4, KQ(1.0));
    CCalibrationChannelDesc descriptor;
    descriptor.Init(model.AddChannelSignal("ad4", 4, 0, 0x0101));

    std::atomic<bool> done{false};
    std::thread dataThread([&] {
        for (int i = 2; i < kPairs; ++i) {
            if (i % kReloadEvery == 0)
                channel->SetCalibration(KQ(i));
            else
                descriptor.SetKQ(i, -i);
        }
        done = true;
    });
    int reads = 0;
    int mixed = 0;
    S_KQ firstMixed;
    while (!done.load()) {
        const S_KQ kq = descriptor.GetKQ();
        ++reads;
        if (kq.q != -kq.k && mixed++ == 0)
            firstMixed = kq;
    }
    dataThread.join();
    EXPECT_EQ(0, mixed) << "of " << reads << " reads; the first gave k=" << firstMixed.k << " q=" << firstMixed.q;
}

// A save gives the channel the pair as the file holds it only where the channel still holds the pair the save
// took, while the data thread's commands set k after k: no new k is undone by a save that took an older one, and no
// pair a save gave is lost to a command that sets only k.
TEST(CalibrationPairConcurrency, APairGivenWhereTheChannelStillHoldsTheOneTakenLosesNoCommand)
{
    const int kCommands = 100000;
    ChainModel model;
    model.AddChannel(4, KQ(1.0));
    CCalibrationChannelDesc descriptor;
    descriptor.Init(model.AddChannelSignal("ad4", 4, 0, 0x0101));
    descriptor.SetKQ(1.0, 0.0);

    std::atomic<bool> done{false};
    std::thread dataThread([&] {
        for (int k = 2; k <= kCommands; ++k)
            descriptor.SetK(k);
        done = true;
    });
    int given = 0;
    while (!done.load()) {
        const S_KQ taken = descriptor.GetKQ();
        if (descriptor.ReplaceKQ(taken, S_KQ{taken.k, taken.q + 1.0}))
            ++given;
    }
    dataThread.join();
    const S_KQ last = descriptor.GetKQ();
    EXPECT_EQ(kCommands, last.k) << "the last command's k";
    EXPECT_EQ(given, last.q) << "every pair given is kept";
    EXPECT_FALSE(descriptor.ReplaceKQ(S_KQ{1.0, 0.0}, S_KQ{5.0, 5.0})) << "a pair the channel no longer holds";
    EXPECT_EQ(kCommands, descriptor.GetK());
}
