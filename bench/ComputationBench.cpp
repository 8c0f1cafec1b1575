// Per-record cost of the computation modules that run once per 0.25 m step: the track calculator (one
// record of fifteen doubles), the power-rail wear calculator on a full camera profile (1536 points; profile
// analysis, wear profile and wearing array), the analysis alone, and the laser profile calibration of 1536
// columns. The profile is a straight rail face over the height of the measuring window.
#include "modules/ModuleFixture.h"

#include "modules/PowerWearingCalculatorModule.h"
#include "modules/TVKCalculatorModule.h"
#include "modules/VarnexProfileCalibratorModule.h"
#include "modules/profile_analysis/PPWCAnalyzer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 1536;
constexpr int kRingRecords = 8;

// One array holds two halves of kPoints values: point i has its first coordinate at index i and
// its second at kPoints + i. The first is 1.0, raised by 0.002 at points 701 to 759, as both
// bounds are exclusive. The second rises evenly from 0.15 at point 0 to 0.35 at point 1535.
std::vector<double> RailProfile()
{
    std::vector<double> values(2 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        values[static_cast<size_t>(i)] = 1.0 + (i > 700 && i < 760 ? 0.002 : 0.0);
        // The product 0.2 * i comes first and makes the division a floating-point one; i /
        // (kPoints - 1) in integers would give 0 for every point but the last.
        values[static_cast<size_t>(kPoints + i)] = 0.15 + 0.2 * i / (kPoints - 1);
    }
    return values;
}

void BM_TrackCalculatorRecord(benchmark::State& state)
{
    // Declared before the model, which is given its path, so that it is destroyed after it.
    chaintest::TempDataFolder folder;
    moduletest::ModuleModel model(folder.Root());
    // The order matters twice: the names go to SetSignals by position, and the first eight are the
    // signals that get input values below.
    const char* names[] = {"PowerGaugeLeft",   "PowerAlignmentMiddle", "pPlinthTopLeft",    "pPlinthSideLeft",
                           "pPlinthSideRight", "pGuideGrooveSide",     "pGuideGrooveWidth", "pCantZY",
                           "PlinthGapLeft",    "PlinthGapRight",       "PlinthCant",        "GuideGrooveRight",
                           "GuideGrooveLeft",  "PowerGauge",           "VK"};
    std::vector<CSignal*> signals;
    for (const char* name : names)
        signals.push_back(model.Add(name, VALUE_FLOAT64));
    moduletest::ProfileRing ring(kRingRecords, model);
    model.SetVariable("NominalPowerGauge", 1.0, "m", 0);
    CTVKCalculatorModule module;
    module.SetSignals(names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7], names[8],
                      names[9], names[10], names[11], names[12], names[13], names[14]);
    module.SetConstants("NominalPowerGauge");
    module.Init(&model, &ring.buffer);
    module.Start();
    // Signals 0 to 7 get 0.1 to 0.8 in the ring's last record, index 7. They are written once,
    // before the loop, so the timing holds ProcessData alone, run again and again on the same
    // record.
    for (int i = 0; i < 8; ++i)
        ring.PutOne(kRingRecords - 1, signals[static_cast<size_t>(i)], 0.1 * (i + 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(module.ProcessData(kRingRecords - 1));
}
BENCHMARK(BM_TrackCalculatorRecord);

void BM_WearCalculatorRecord(benchmark::State& state)
{
    chaintest::TempDataFolder folder;
    moduletest::ModuleModel model(folder.Root());
    // Twice kPoints values, to match the two halves that RailProfile returns.
    CSignal* profile = model.Add("PowerProfileRight", VALUE_FLOAT64, 2 * kPoints);
    for (const char* name : {"PowerTopRight", "PowerSideRight"})
        model.Add(name, VALUE_FLOAT64);
    model.Add("RefPowerProfileRight", VALUE_FLOAT64, 4);
    model.Add("PowerWearingRight", VALUE_FLOAT64, kPoints);
    for (const char* name : {"PowerInclinationRight", "PowerWearingMaxRight"})
        model.Add(name, VALUE_FLOAT64);
    model.Add("PowerWearingMaxPointRight", VALUE_FLOAT64, 3);
    moduletest::ProfileRing ring(kRingRecords, model);
    for (const char* name : {"PowerRightAreaY1", "PowerRightAreaY2"})
        model.SetVariable(name, 1.0, "m", 0);
    // On the scale of RailProfile's second half, 0.19 falls at point 307 (0.04 / 0.2 * 1535) and
    // 0.21 between points 460 and 461, so this span lies on the flat part, well before the raised
    // points that start at 701.
    model.SetVariable("PowerRightAreaZ1", 0.19, "m", 0);
    model.SetVariable("PowerRightAreaZ2", 0.21, "m", 0);
    model.SetVariable("ReferenceRailHeight", 0.12, "m", 0);
    model.SetVariable("PowerRailHeight", 0.12, "m", 0);
    CPowerWearingCalculatorModule module;
    module.SetSignals("PowerProfileRight", "PowerTopRight", "PowerSideRight", "RefPowerProfileRight",
                      "PowerWearingRight", "PowerInclinationRight", "PowerWearingMaxRight",
                      "PowerWearingMaxPointRight", true);
    module.SetConstants("PowerRightAreaY1", "PowerRightAreaZ1", "PowerRightAreaY2", "PowerRightAreaZ2",
                        "ReferenceRailHeight", "PowerRailHeight");
    module.Init(&model, &ring.buffer);
    module.Start();
    ring.Put(kRingRecords - 1, profile, RailProfile());
    for (auto _ : state)
        benchmark::DoNotOptimize(module.ProcessData(kRingRecords - 1));
}
BENCHMARK(BM_WearCalculatorRecord);

void BM_ProfileAnalysisOnly(benchmark::State& state)
{
    const std::vector<double> values = RailProfile();
    C_PPWCAnalyzer analyzer(S_PPWCOptions{});
    std::vector<double> wearing(kPoints);
    double maximum[3];
    // The profile is loaded anew in each iteration, so a pass covers the load as well as the three
    // queries that follow it. The input and the wearing array are allocated outside the loop and
    // add nothing to the time.
    for (auto _ : state) {
        analyzer.LoadProfile(kPoints, values.data());
        analyzer.GetWearingArray(wearing.data(), kPoints);
        benchmark::DoNotOptimize(analyzer.GetSide());
        benchmark::DoNotOptimize(analyzer.GetWearMaximum(maximum));
    }
}
BENCHMARK(BM_ProfileAnalysisOnly);

void BM_ProfileCalibrationRecord(benchmark::State& state)
{
    chaintest::TempDataFolder folder;
    moduletest::ModuleModel model(folder.Root());
    CSignal* raw = model.AddRawProfile("pPowerProfileRight", kPoints,
                                       "1e-12 2e-12\n3e-12 4e-12\n1e-9 2e-9\n3e-9 4e-9\n1e-7 2e-7\n3e-7 4e-7\n"
                                       "1e-6 2e-6\n1e-4 2e-4\n3e-5 4e-5\n0.5 0.1\n",
                                       0.1, 0.9, 0.2);
    model.Add("LaserOffRight", VALUE_INT8);
    model.Add("PowerProfileRight", VALUE_FLOAT64, 2 * kPoints);
    moduletest::ProfileRing ring(kRingRecords, model);
    CVarnexProfileCalibratorModule module;
    module.SetSignals("pPowerProfileRight", "PowerProfileRight", "LaserOffRight");
    module.Init(&model, &ring.buffer);
    module.Start();
    // Each column gets its own value, from 1000 to 2535, which fits in 16 bits.
    std::vector<uint16_t> ranges(kPoints);
    for (int i = 0; i < kPoints; ++i)
        ranges[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + i);
    ring.Put(kRingRecords - 1, raw, ranges);
    for (auto _ : state)
        benchmark::DoNotOptimize(module.ProcessData(kRingRecords - 1));
}
BENCHMARK(BM_ProfileCalibrationRecord);

}  // namespace

BENCHMARK_MAIN();
