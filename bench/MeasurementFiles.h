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
// cat reading the files to /dev/null, timed as the core's runs are: the cost of merely reading the bytes.
// False, saying so on standard error, when cat failed.
bool CatFiles(const std::vector<std::string>& files, ProcessRun& cat);
