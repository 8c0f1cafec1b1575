// What every measurement folder the core leaves must allow, however its run ended: the batch processor
// replays it and exits 0. The checks read the data files as a plain reader of the format would; the GUI's
// event file holds a record per event and is only checked for whole records.
#pragma once

#include "CoreProcess.h"
#include "StoredDataFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace realcore {

constexpr int kBatchReplayTimeoutMs = 120000;

// The record size a data file's head names; -1 without a whole head.
inline long long RecordBytesIn(const std::string& path)
{
    const std::string head = CoreDataFolder::ReadText(path).substr(0, kDataFileHeadBytes);
    const std::size_t begin = head.find("<Bytes>");
    const std::size_t end = head.find("</Bytes>");
    if (head.size() < kDataFileHeadBytes || begin == std::string::npos || end == std::string::npos)
        return -1;
    return std::stoll(head.substr(begin + 7, end - begin - 7));
}

// The whole records of each data file that holds a record per step; a file that ends inside a record fails
// the test.
inline std::map<std::string, int> StepRecordsPerFile(const std::string& measurement)
{
    std::map<std::string, int> records;
    for (const std::string& file : DataFiles(measurement)) {
        const long long bytes = RecordBytesIn(file);
        const long long size = static_cast<long long>(CoreDataFolder::ReadText(file).size());
        EXPECT_GT(bytes, 0) << file << " has no whole head";
        if (bytes <= 0)
            continue;
        EXPECT_EQ(0, (size - static_cast<long long>(kDataFileHeadBytes)) % bytes) << file << " ends inside a record";
        if (HoldsARecordPerStep(file))
            records[file] = RecordsIn(file);
    }
    return records;
}

// The steps every data file holds; fails the test, naming each file, when they end at different steps.
inline int ExpectEveryFileAtTheSameStep(const std::string& measurement)
{
    const std::map<std::string, int> records = StepRecordsPerFile(measurement);
    EXPECT_FALSE(records.empty()) << measurement;
    if (records.empty())
        return -1;
    const int steps = records.begin()->second;
    for (const auto& file : records)
        EXPECT_EQ(steps, file.second) << file.first << " ends at another step than " << records.begin()->first;
    return steps;
}

// The batch processor's exit code for the measurement (0: the replay went through every stored step).
inline int ReplayInBatch(const CoreDataFolder& folder, const std::string& measurement)
{
    CoreProcess batch(folder, "/proc", {}, {"/input:" + measurement});
    const int exitCode = batch.WaitForExit(kBatchReplayTimeoutMs);
    EXPECT_EQ(0, exitCode) << batch.Output();
    return exitCode;
}

// Every file ends at the same step, the batch replay exits 0 and leaves every file at that step.
inline void ExpectReplayedAtTheSameStep(const CoreDataFolder& folder, const std::string& measurement)
{
    const int steps = ExpectEveryFileAtTheSameStep(measurement);
    ASSERT_EQ(0, ReplayInBatch(folder, measurement));
    EXPECT_EQ(steps, ExpectEveryFileAtTheSameStep(measurement)) << "the replay changed the measurement's length";
}

}  // namespace realcore
