// The data files a measurement's saver writes (Signal_*.dat, Channel_*.dat, not the heads-less raw dumps),
// read as a plain reader of the format would: an 8192-byte XML head that names the record size in <Bytes>,
// then the records.
#pragma once

#include "CoreDataFolder.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/NumberParser.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace realcore {

constexpr uint64_t kDataFileHeadBytes = 8192;

// The records in a data file, from the record size its head names; -1 without a whole head.
inline int RecordsIn(const std::string& path)
{
    const std::string text = CoreDataFolder::ReadText(path);
    if (text.size() < kDataFileHeadBytes)
        return -1;
    const std::size_t begin = text.find("<Bytes>");
    const std::size_t end = text.find("</Bytes>");
    if (begin == std::string::npos || end == std::string::npos || end > kDataFileHeadBytes)
        return -1;
    const int bytes = Poco::NumberParser::parse(text.substr(begin + 7, end - begin - 7));
    return bytes > 0 ? static_cast<int>((text.size() - kDataFileHeadBytes) / static_cast<uint64_t>(bytes)) : -1;
}

// The data files of a measurement's folder.
inline std::vector<std::string> DataFiles(const std::string& measurement)
{
    std::vector<std::string> files;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it) {
        const std::string name = it.name();
        if ((name.rfind("Signal_", 0) == 0 || name.rfind("Channel_", 0) == 0) && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".dat") == 0)
            files.push_back(it.path().toString());
    }
    return files;
}

// The GUI's event file holds a record per event, every other data file a record per step.
inline bool HoldsARecordPerStep(const std::string& dataFile)
{
    return dataFile.find("GUI01_event") == std::string::npos;
}

// Cuts the last steps from every data file whose name begins with the prefix ("Signal_", "Channel_") and
// holds a record per step, as a measurement whose files end at different steps has them.
inline void CutStepsFromDataFiles(const std::string& measurement, const std::string& prefix, int steps)
{
    for (const std::string& file : DataFiles(measurement)) {
        if (file.find("/" + prefix) == std::string::npos || !HoldsARecordPerStep(file))
            continue;
        const int records = RecordsIn(file);
        ASSERT_GT(records, steps) << file;
        const uint64_t recordBytes =
            (Poco::File(file).getSize() - kDataFileHeadBytes) / static_cast<uint64_t>(records);
        const uint64_t kept = kDataFileHeadBytes + recordBytes * static_cast<uint64_t>(records - steps);
        ASSERT_EQ(0, ::truncate(file.c_str(), static_cast<off_t>(kept)));
    }
}

}  // namespace realcore
