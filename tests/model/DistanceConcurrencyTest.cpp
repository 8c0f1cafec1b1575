// The data thread reports the distance and restarts the keeper while a GUI connection reads the
// kilometre position: the readers must see whole values and never a half-bound signal. The ring holds
// every step of the run, as the core sizes its rings so that readers are never lapped (a lapped reader
// reads a slot being refilled: the ring's documented limit, not the keeper's).
#include "processing/ChainFixture.h"

#include "model/Distance.h"
#include "processing/Domain.h"
#include "processing/SignalDataAccessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using chaintest::ChainModel;
using chaintest::RecordRing;

TEST(DistanceConcurrency, GuiReadsWhileTheDataThreadReports)
{
    const int kSteps = 2000;
    ChainModel model;
    CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 0);
    CSignal* km = model.AddSignal("km", VALUE_FLOAT64, 8);
    RecordRing ring{kSteps, {ln, km}};
    auto* domain = model.AddDomain(std::make_unique<CDomain>());
    domain->Init("TVK", &model, &ring.buffer, nullptr, nullptr);
    model.SetVariable("StartKm", 0.0, "m", kVariableRuntime);
    model.SetVariable("Kilometrage", 1.0, "", kVariableRuntime);
    CDistance distance;
    distance.Init(&model, "TVK", "ln", "km", "StartKm", "Kilometrage");
    distance.Start();
    CSignalDataAccessor<double> track;
    track.Init(&ring.buffer, ln);
    CSignalDataAccessor<double> kilometre;
    kilometre.Init(&ring.buffer, km);

    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread gui([&] {
        while (!done.load()) {
            // Track and kilometre are written equal, so the kilometre position is the distance itself
            // whatever step the reader catches.
            const double value = distance.GetKilometrage();
            if (!std::isfinite(value) || value < 0.0)
                ++badReads;
        }
    });
    for (int step = 0; step < kSteps; ++step) {
        const int index = ring.buffer.Reserve();
        track.Write(index, step * 0.25);
        kilometre.Write(index, step * 0.25);
        ring.buffer.Commit(index);
        distance.SetDistance(step * 0.25);
        distance.SetSample(index + 1, step * 0.25);
        if (step % 100 == 0)
            distance.Start();
    }
    done.store(true);
    gui.join();
    EXPECT_EQ(0, badReads.load());
}
