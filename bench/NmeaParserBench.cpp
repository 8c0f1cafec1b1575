// How fast the NMEA parser turns receiver text into fixes: sentences per second over the largest real log
// of the peers folder, fed whole (text arriving in large pieces) and line by line (as the GPS reader
// hands it over, one fix per line).
#include "devices/NmeaLogFiles.h"  // tests/devices: where the receiver logs are

#include "devices/NmeaParser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The largest log: the most sentences of one receiver in a row.
const std::string& LargestLog()
{
    static const std::string data = [] {
        std::string largest;
        try {
            for (const auto& log : NmeaLogFiles::AllLogs()) {
                std::string candidate = NmeaLogFiles::ReadLogData(log);
                if (candidate.size() > largest.size())
                    largest = std::move(candidate);
            }
        } catch (const std::runtime_error&) {
            // No logs: each benchmark reports it and is skipped.
        }
        return largest;
    }();
    return data;
}

std::vector<std::string> Lines(const std::string& data)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        end = end == std::string::npos ? data.size() : end + 1;
        lines.push_back(data.substr(start, end - start));
        start = end;
    }
    return lines;
}

void ReportRates(benchmark::State& state, int64_t sentences, int64_t bytes)
{
    state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
    state.counters["sentences/log"] = benchmark::Counter(static_cast<double>(sentences) / state.iterations());
    state.SetBytesProcessed(bytes);
}

void BM_NmeaParseWholeLog(benchmark::State& state)
{
    const std::string& data = LargestLog();
    if (data.empty()) {
        state.SkipWithError("no receiver log found (set TVK_SHARED_DIR)");
        return;
    }
    NmeaParser parser{};
    NmeaParserInit(&parser, kNmeaParserBufferBytes);
    int64_t sentences = 0;
    for (auto _ : state) {
        GpsInfo info{};
        sentences += NmeaParse(static_cast<int>(data.size()), data.data(), &parser, &info);
        benchmark::DoNotOptimize(info);
    }
    ReportRates(state, sentences, static_cast<int64_t>(data.size()) * state.iterations());
    NmeaParserDestroy(&parser);
    std::free(parser.buffer);
}
BENCHMARK(BM_NmeaParseWholeLog);

void BM_NmeaParseLineByLine(benchmark::State& state)
{
    const std::vector<std::string> lines = Lines(LargestLog());
    if (lines.empty()) {
        state.SkipWithError("no receiver log found (set TVK_SHARED_DIR)");
        return;
    }
    NmeaParser parser{};
    NmeaParserInit(&parser, kNmeaParserBufferBytes);
    int64_t sentences = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            GpsInfo info{};
            sentences += NmeaParse(static_cast<int>(line.size()), line.data(), &parser, &info);
            benchmark::DoNotOptimize(info);
        }
    }
    ReportRates(state, sentences, static_cast<int64_t>(LargestLog().size()) * state.iterations());
    NmeaParserDestroy(&parser);
    std::free(parser.buffer);
}
BENCHMARK(BM_NmeaParseLineByLine);

}  // namespace

BENCHMARK_MAIN();
