/*
 * Lists a measurement's files, works out its stored steps from a data file's head and size, and
 * times cat and gzip over the files as references. Both tools go through RunOverFiles, which
 * repeats the file list until enough bytes are read and then scales the times back to one pass.
 */
#include "MeasurementFiles.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kHeadBytes = 8192;
constexpr double kToolLimitSeconds = 120.0;
// Some tenths of a second of each tool on an ordinary machine.
constexpr uint64_t kCatReferenceBytes = 256ull * 1024 * 1024;
constexpr uint64_t kCompressReferenceBytes = 64ull * 1024 * 1024;

// The record size that a data file's head names; 0 without one.
uint64_t RecordBytes(const std::string& head)
{
    const std::size_t begin = head.find("<Bytes>");
    const std::size_t end = head.find("</Bytes>");
    // 7 is the length of "<Bytes>". In "<Bytes>24</Bytes>" begin is 0 and end is 9, which leaves
    // two characters, "24"; an empty element gives 0.
    if (begin == std::string::npos || end == std::string::npos || end <= begin + 7)
        return 0;
    return std::stoull(head.substr(begin + 7, end - begin - 7));
}

}  // namespace

std::vector<std::string> MeasurementFiles(const std::string& measurement)
{
    std::vector<std::string> files;
    for (Poco::DirectoryIterator it(measurement), end; it != end; ++it)
        if (it->isFile())
            files.push_back(it.path().toString());
    // The directory iterator promises no order; sorting gives the tools the same sequence every
    // time.
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t TotalBytes(const std::vector<std::string>& files)
{
    uint64_t bytes = 0;
    for (const std::string& file : files)
        bytes += Poco::File(file).getSize();
    return bytes;
}

int64_t StoredSteps(const std::string& measurement)
{
    const std::string track = measurement + "/Signal_ln.dat";
    std::ifstream file(track, std::ios::binary);
    std::string head(kHeadBytes, '\0');
    // A file shorter than the head fails here, so the subtraction below cannot wrap around.
    if (!file.read(&head[0], static_cast<std::streamsize>(kHeadBytes)))
        return -1;
    const uint64_t recordBytes = RecordBytes(head);
    if (recordBytes == 0)
        return -1;
    // With 24-byte records, 2410 bytes after the head make 100 steps; the incomplete last record
    // is dropped.
    return static_cast<int64_t>((Poco::File(track).getSize() - kHeadBytes) / recordBytes);
}

bool RunOverFiles(const std::vector<std::string>& tool, const std::vector<std::string>& files,
                  uint64_t referenceBytes, ProcessRun& pass)
{
    const uint64_t bytes = std::max<uint64_t>(1, TotalBytes(files));
    // Rounded up: 100 MB of files against a 256 MB reference make 3 passes.
    const uint64_t passes = std::max<uint64_t>(1, (referenceBytes + bytes - 1) / bytes);
    std::vector<std::string> arguments = tool;
    for (uint64_t i = 0; i < passes; ++i)
        arguments.insert(arguments.end(), files.begin(), files.end());
    pass = RunTimed(arguments, {}, "/dev/null", kToolLimitSeconds);
    if (pass.exitCode != 0) {
        std::fprintf(stderr, "core bench: %s over the measurement's files ended with %d\n", tool[0].c_str(),
                     pass.exitCode);
        return false;
    }
    // Only the times are divided; peak memory stays that of the whole run.
    pass.seconds /= static_cast<double>(passes);
    pass.cpuSeconds /= static_cast<double>(passes);
    return true;
}

bool CatFiles(const std::vector<std::string>& files, ProcessRun& pass)
{
    return RunOverFiles({"/bin/cat"}, files, kCatReferenceBytes, pass);
}

bool CompressFiles(const std::vector<std::string>& files, ProcessRun& pass)
{
    return RunOverFiles({"/bin/gzip", "-1", "-c"}, files, kCompressReferenceBytes, pass);
}
