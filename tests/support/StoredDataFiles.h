// The data files a measurement's saver writes (Signal_*.dat, Channel_*.dat, not the heads-less raw dumps),
// read as a plain reader of the format would: an 8192-byte XML head that names the record size in <Bytes>,
// then the records.
#pragma once

#include "CoreDataFolder.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/NumberParser.h>

#include <cstdint>
#include <string>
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

}  // namespace realcore
