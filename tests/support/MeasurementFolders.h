// The measurement folders of a data folder's data/, sorted by name: a measurement's folder name starts with
// its date, so the order is the order of the measurements. Free of the test framework, so that the
// benchmarks share it with the tests.
#pragma once

#include <Poco/DirectoryIterator.h>
#include <Poco/Path.h>

#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> MeasurementFolders(const std::string& measurementsFolder)
{
    std::vector<std::string> folders;
    for (Poco::DirectoryIterator it(measurementsFolder), end; it != end; ++it)
        if (it->isDirectory())
            folders.push_back(it.path().toString());
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The archive beside the measurement: the folder "TVK_<stamp>" is archived as "<stamp>.<archive>".
inline std::string ArchivePathOf(const std::string& measurement, const std::string& archive)
{
    const Poco::Path folder(measurement);
    const std::string name = folder.getFileName();
    return folder.parent().toString() + name.substr(name.find('_') + 1) + "." + archive;
}
