/*
 * Serves the camera interface from a replayed file or a computed pattern. One of the two
 * InitializeSimulation calls must come first: it picks the source, restarts the counters and sets
 * the configuration name. GetNextProfiles then takes the path that simFunction selects; both paths
 * check the mode and the caller's block before they write, fill in the block's size fields and
 * advance profileCounter. File bytes pass through ReadSimulation, and RewindSimulationFile makes
 * the replay endless. StartGrab and StopGrab only set a flag that the fetch methods do not
 * consult.
 */
#include "devices/SimulatedVarnexWrap.h"

#include "devices/VarnexExceptions.h"

#include <opix/ValueType.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>

namespace VarnexWrap {

namespace {

const char kMeasurementMode[] = "Measurement";
const char kImageMode[] = "Image";
// Returned by ReadProfileRecord when it wrote neither range values nor a mark record. The camera
// thread's FetchProfiles retries only status 1, so this one raises there.
const int32_t kStatusNothingDelivered = 15;
const int32_t kRunningState = 3;
const int32_t kFileMarkWords = 4;
const int32_t kPatternMarkValues = 2;
const int32_t kMarkRecordBytes = 16;
const int32_t kMarkRecordWithFileWordBytes = 20;

// A null block and a block without memory fail the same way as a short one, so callers need no
// null check of their own before they write.
void RequireCapacity(const ProfileBlock* block, int32_t bytes, const char* operation)
{
    if (block == nullptr || block->data == nullptr || block->capacity < bytes)
        throw VARNEXInvalidArgumentException(std::string("VARNEX profiles buffer is to small (") + operation + ")");
}

// Copies 16 bytes without looking at the capacity; the caller must have passed RequireCapacity for
// at least that many.
void WriteWords(ProfileBlock& block, const uint32_t (&words)[4])
{
    std::memcpy(block.data, words, sizeof(words));
}

// Value i of the profile numbered counter. With counter 27 and i 15, function 1 gives 15, function
// 2 gives 42, function 3 gives 5, function 4 gives 7 + 5 = 12 and function 5 gives 2. Function 2
// starts again at 0 after 65535, and function 4 reaches at most 18.
uint16_t PatternValue(int32_t function, int64_t counter, int32_t i)
{
    switch (function) {
    case 1: return static_cast<uint16_t>(i);
    case 2: return static_cast<uint16_t>((counter + i) % 65536);
    case 3: return static_cast<uint16_t>(i % 10);
    case 4: return static_cast<uint16_t>(counter % 10 + i % 10);
    case 5: return static_cast<uint16_t>((counter + i) % 10);
    default: return 0;
    }
}

}  // namespace

SimulatedVarnexWrap::SimulatedVarnexWrap() = default;

SimulatedVarnexWrap::~SimulatedVarnexWrap() = default;

int32_t SimulatedVarnexWrap::Initialize(std::string, int32_t, std::string, std::string)
{
    return 0;
}

void SimulatedVarnexWrap::Close()
{
    connected = false;
    grabbing = false;
}

int32_t SimulatedVarnexWrap::ResetCam()
{
    // Connection, replay position and counters stay as they are; only the grab flag falls.
    grabbing = false;
    return 0;
}

int32_t SimulatedVarnexWrap::StartGrab()
{
    grabbing = true;
    return 0;
}

int32_t SimulatedVarnexWrap::StopGrab()
{
    grabbing = false;
    return 0;
}

int32_t SimulatedVarnexWrap::LoadConfiguratuion(std::string)
{
    return 0;
}

int32_t SimulatedVarnexWrap::SetActiveConfiguration(std::string name)
{
    if (name.empty())
        throw VARNEXInvalidArgumentException(
            "VARNEX invalid configuration name. (SetActiveConfiguration, Error=15)");
    // Any name that is not empty is accepted here. The fetch methods compare it exactly with the
    // mode they need, so an unknown name shows up only at the first fetch.
    mode = name;
    return 0;
}

int32_t SimulatedVarnexWrap::GetCameraInfo(std::string& firmware, std::string& version, std::string& serial)
{
    firmware = "Varnex Simulation";
    version = "SW version 0.0.0.1";
    serial = "xxxxxxxx";  // a simulated camera has no serial number; the log shows this placeholder instead
    return 0;
}

int32_t SimulatedVarnexWrap::GetCameraState()
{
    return kRunningState;
}

// Set-up ------------------------------------------------------------------------------------------------------

int32_t SimulatedVarnexWrap::InitializeSimulationFunc(int32_t function, int32_t, std::string parameterFile,
                                                      std::string configuration)
{
    simFunction = function;
    connected = true;
    profileCounter = 0;
    markCounter = 0;
    return FinishInitialization(parameterFile, configuration);
}

int32_t SimulatedVarnexWrap::InitializeSimulationFile(std::string file, int32_t kind, int32_t protocolTimeoutMs,
                                                      std::string parameterFile, std::string configuration)
{
    simFunction = -1;
    connected = true;
    profileCounter = 0;
    markCounter = 0;
    OpenSimulationFile(file, kind, protocolTimeoutMs);
    return FinishInitialization(parameterFile, configuration);
}

// The tail shared by both InitializeSimulation calls. An empty parameter file name skips the load,
// but an empty configuration name makes SetActiveConfiguration throw, so the caller must pass one.
int32_t SimulatedVarnexWrap::FinishInitialization(const std::string& parameterFile, const std::string& configuration)
{
    int32_t status = ConnectCam();
    if (status != 0)
        return status;
    if (!parameterFile.empty())
        LoadConfiguratuion(parameterFile);
    SetActiveConfiguration(configuration);
    return InitializeFrameGrabber();
}

void SimulatedVarnexWrap::OpenSimulationFile(std::string file, int32_t kind, int32_t)
{
    fileKind = kind;
    // The old file goes first, so an empty name or a failed open leaves no file rather than the
    // previous one. Without a file ReadProfileRecord still delivers marks, but no range bytes.
    simFile.reset();
    if (file.empty())
        return;
    // Opened without blocking: a FIFO under the name is refused before it could hold the camera thread, and a
    // file that is missing or cannot be read is named with the system's reason.
    try {
        simFile = std::make_unique<CDataFileInputStream>(file);
    } catch (const Poco::Exception& e) {
        throw VARNEXException("Varnex - error while opening simulation file! " + e.displayText());
    }
    RewindSimulationFile();
}

std::streamoff SimulatedVarnexWrap::FirstRecordOffset() const
{
    return fileKind == 0 ? 0 : kChannelHeadBytes;
}

// Needs an open simFile. A read that ran into the end leaves the stream in a failed state in which
// seekg does nothing, so the state is cleared before the seek.
void SimulatedVarnexWrap::RewindSimulationFile()
{
    simFile->clear();
    simFile->seekg(FirstRecordOffset(), std::ios::beg);
}

std::streamsize SimulatedVarnexWrap::ReadSimulation(char* into, std::streamsize count)
{
    // A read that fails is no end of the file: the replay would start again from its first record unseen.
    try {
        simFile->read(into, count);
    } catch (const Poco::ReadFileException& e) {
        throw VARNEXException("Varnex - error while reading simulation file! " + e.displayText());
    }
    // At the end of the file this is less than count, possibly 0; the callers recognise the end by
    // that.
    return simFile->gcount();
}

// A dump record takes 4 + 3072 = 3076 bytes. In a dump of two records (6152 bytes) the third call
// reads 0 bytes, rewinds and delivers the first record on its second attempt. Two attempts are
// enough: if no whole record follows a rewind, the file holds none and the result is false. For a
// channel file markWord is left untouched.
bool SimulatedVarnexWrap::ReadRecordBytes(char* markWord, char* profile)
{
    // A record is read whole or not at all: a dump record's mark word always travels with its profile, so
    // the replay never slips out of step, and a record cut by the end of the file is not delivered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool whole = true;
        if (fileKind == 0) {
            whole = ReadSimulation(markWord, kMarkWordBytes) == kMarkWordBytes;
        }
        if (whole) {
            whole = ReadSimulation(profile, kProfileBytes) == kProfileBytes;
        }
        if (whole)
            return true;
        RewindSimulationFile();
    }
    return false;
}

// Profiles ---------------------------------------------------------------------------------------------------

void SimulatedVarnexWrap::RequireMeasurementMode() const
{
    if (mode != kMeasurementMode)
        throw VARNEXException("Varnex - Invalid simulation mode type. You should have select Measurement mode, now "
                              "there is no Profile or Mark!");
}

int32_t SimulatedVarnexWrap::GetNextProfiles(ProfileBlock* profiles, int32_t timeoutMs, bool withMarks,
                                             ProfileBlock* marks)
{
    // InitializeSimulationFile stores -1 here, so the sign alone tells file replay from pattern.
    if (simFunction < 0)
        return ReadProfileRecord(profiles, timeoutMs, withMarks, marks);
    return ReadProfileAndMark(profiles, timeoutMs, withMarks, marks);
}

int32_t SimulatedVarnexWrap::ReadProfileRecord(ProfileBlock* profiles, int32_t, bool withMarks, ProfileBlock* marks)
{
    RequireMeasurementMode();
    RequireCapacity(profiles, kProfileBytes, "ReadProfileRecord");
    int32_t result = kStatusNothingDelivered;
    uint32_t fileMarkWord = 0;
    // Without a file the read is skipped and the profile memory keeps its old content; bytesUsed
    // below then says 0.
    if (simFile && !ReadRecordBytes(reinterpret_cast<char*>(&fileMarkWord), reinterpret_cast<char*>(profiles->data)))
        throw VARNEXException("Varnex - Invalid simulation file.");
    const bool markFromFile = simFile && fileKind == 0;

    if (withMarks && marks != nullptr) {
        RequireCapacity(marks, kMarkRecordWithFileWordBytes, "ReadProfileRecord");
        // Clears the whole block, not just this record. Only 16 bytes are written next, so the
        // fifth word of a 20-byte record reads as zero.
        std::memset(marks->data, 0, static_cast<size_t>(marks->capacity));
        // A dump brings its own mark. Otherwise the low 32 bits of the profile counter stand in
        // for it; the third word carries that counter in both cases.
        const uint32_t markValue = markFromFile ? fileMarkWord : static_cast<uint32_t>(profileCounter);
        WriteWords(*marks, {markValue, 1, static_cast<uint32_t>(profileCounter), 0});
        marks->valueType = opix::INT;
        marks->profileCount = 1;
        marks->valuesPerProfile = kFileMarkWords;
        marks->bytesUsed = markFromFile ? kMarkRecordWithFileWordBytes : kMarkRecordBytes;
        result = 0;
    }

    profiles->valueType = opix::WORD;
    profiles->profileCount = 1;
    profiles->valuesPerProfile = kValuesPerProfile;
    // With 0 bytes here the camera thread copies nothing and stores a profile whose range values
    // are all zero.
    profiles->bytesUsed = simFile ? kProfileBytes : 0;
    if (simFile)
        result = 0;
    ++profileCounter;
    return result;
}

int32_t SimulatedVarnexWrap::ReadProfileAndMark(ProfileBlock* profiles, int32_t, bool withMarks, ProfileBlock* marks)
{
    RequireMeasurementMode();
    RequireCapacity(profiles, kProfileBytes, "ReadProfileAndMark");
    uint16_t* values = reinterpret_cast<uint16_t*>(profiles->data);
    for (int32_t i = 0; i < kValuesPerProfile; ++i) {
        // The counter is the same for all 1536 values and moves on only after the loop, so each
        // call yields one consistent profile.
        const uint16_t value = PatternValue(simFunction, profileCounter, i);
        std::memcpy(values + i, &value, sizeof(value));
    }
    ++profileCounter;
    profiles->valueType = opix::WORD;
    profiles->profileCount = 1;
    profiles->valuesPerProfile = kValuesPerProfile;
    profiles->bytesUsed = kProfileBytes;
    if (withMarks && marks != nullptr) {
        RequireCapacity(marks, kMarkRecordBytes, "ReadProfileAndMark");
        WriteWords(*marks, {static_cast<uint32_t>(markCounter), 0, 0, 0});
        // Counts mark records, not profiles: a call without marks advances profileCounter alone,
        // and the two counters drift apart.
        ++markCounter;
        marks->valueType = opix::INT;
        marks->profileCount = 1;
        marks->valuesPerProfile = kPatternMarkValues;
        marks->bytesUsed = kMarkRecordBytes;
    }
    return 0;
}

int32_t SimulatedVarnexWrap::GetNextRealImage(ProfileBlock* image, int32_t, std::string, std::string)
{
    if (mode != kImageMode)
        throw VARNEXException("Varnex - Invalid simulation mode type. You should have select Image mode, now there "
                              "is no Image!");
    // A block smaller than one image cannot take it.
    RequireCapacity(image, kImageBytes, "GetNextRealImage");
    const int32_t bytes = std::max(kImageBytes, image->capacity);
    std::streamsize read = 0;
    if (simFile) {
        read = ReadSimulation(reinterpret_cast<char*>(image->data), bytes);
        // The byte count is already taken, so the rewind does not affect this delivery. It lets
        // the next call start at the first record offset, past the head of a channel file.
        if (simFile->eof())
            RewindSimulationFile();
    }
    // Reached with 0 both when no file is open and when the read delivered nothing.
    if (read <= 0)
        throw VARNEXException("Varnex - Invalid simulation file.");
    image->valueType = opix::BYTE;
    image->bytesUsed = static_cast<int32_t>(read);
    image->profileCount = 1536;
    image->valuesPerProfile = 512;
    return 0;
}

}  // namespace VarnexWrap
