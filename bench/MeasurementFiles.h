// What a stored measurement folder holds, read as a plain reader of the format reads it: its files, their
// size, and the steps its track file holds.
#pragma once

#include "TimedProcess.h"

#include <cstdint>
#include <string>
#include <vector>

// Every regular file of the folder, as full paths sorted by name.
std::vector<std::string> MeasurementFiles(const std::string& measurement);
// The bytes of the files together.
uint64_t TotalBytes(const std::vector<std::string>& files);
// The whole step records in the track file Signal_ln.dat (one per step, after its 8192-byte head); -1 when
// the file or its head is missing.
int64_t StoredSteps(const std::string& measurement);
// A tool run over the files as the core's runs are timed. One run over a few megabytes lasts milliseconds,
// which the scheduler of a busy machine stretches several times over; so the tool goes over the files again
// and again in one run, until it has gone over referenceBytes at least, and the times of one pass (wall and
// processor time divided by the passes) are given back. False, saying so on standard error, when the tool
// failed.
bool RunOverFiles(const std::vector<std::string>& tool, const std::vector<std::string>& files,
                  uint64_t referenceBytes, ProcessRun& pass);
// cat reading the files to /dev/null: the cost of merely reading the bytes.
bool CatFiles(const std::vector<std::string>& files, ProcessRun& pass);
// gzip -1 compressing the files to /dev/null: work on every byte in user space, whose processor time stays
// the same on a busy machine (cat's, spent in the kernel, grows several times there).
bool CompressFiles(const std::vector<std::string>& files, ProcessRun& pass);
