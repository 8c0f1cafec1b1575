// What the data thread pays per step to publish the kilometre of the last step (LastStopKm) through the entry
// it found at its start, formatting included, and what a GUI connection pays to read it by name. The list
// holds 60 entries before it, about as many as the shipped configuration and the run-time values make.
#include "core/TextFormat.h"
#include "model/VariableList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kEntriesBefore = 60;

void FillList(CVariableList& list)
{
    for (int i = 0; i < kEntriesBefore; ++i)
        list.SetVariable("Setting" + std::to_string(i), static_cast<double>(i), "mm", kVariableRoot);
    list.SetVariable("LastStopKm", 0.0, "", kVariableRuntime);
}

void BM_PublishLastStopKm(benchmark::State& state)
{
    CVariableList list;
    FillList(list);
    CVariable* lastStop = list.Find("LastStopKm");
    double km = 12.0;
    for (auto _ : state) {
        lastStop->SetValue(TextFormat::FormatDouble(km));
        km += 0.00025;
    }
}
BENCHMARK(BM_PublishLastStopKm);

void BM_ReadLastStopKmByName(benchmark::State& state)
{
    CVariableList list;
    FillList(list);
    list.Find("LastStopKm")->SetValue(TextFormat::FormatDouble(12.34525));
    for (auto _ : state)
        benchmark::DoNotOptimize(list.GetVariableText("LastStopKm"));
}
BENCHMARK(BM_ReadLastStopKmByName);

}  // namespace

BENCHMARK_MAIN();
