/*
 * Runs one laser camera, real or simulated, and stores its profiles in the device's buffers.
 * HWStart leads through InitDevice to ConnectCamera, which builds the wrapper that fits the device
 * type. During a measurement each ProcessData call goes through FetchProfiles, StoreProfiles and
 * StoreProfile. All steps share m_wrapper, which is empty before set-up and after HwDispose, and
 * the two exchange blocks, which the next fetch overwrites. Failures leave ProcessData as logic,
 * runtime or thread exceptions.
 */
#include "VarnexThread.h"

#include "devices/SimulatedVarnexWrap.h"
#include "devices/VarnexData.h"
#include "devices/VarnexWrap.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "core/ObjectCollection.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "model/ConnectionTypeFile.h"
#include "model/ConnectionTypeFunc.h"
#include "model/ConnectionTypeTCP.h"
#include "model/DataModel.h"
#include "model/Device.h"
#include "storage/SaverDump.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

const int kSetUpLogPriority = 5;
const int kHeaderDashes = 71;
const int kPercentSigns = 36;
const char kMeasurementConfiguration[] = "Measurement";
// The only status that FetchProfiles answers with another try; every other value but 0 raises.
const int32_t kStatusTimeout = 1;
const int kMarkWordBytes = 4;
// The camera library's id of a scan slot that no scan filled (a stop before it came).
const uint32_t kNoScanId = 0xFFFFFFFFu;
// Keeps the retry loop from spinning when a wrapper reports its timeout at once.
const int64_t kRetryPauseMs = 1;

std::string Percents()
{
    return std::string(kPercentSigns, '%');
}

std::string NumberText(double value)
{
    return Poco::NumberFormatter::format(value);
}

}  // namespace

// The blocks only point into memory that this object owns. They are set once here, and each fetch
// writes into the same memory.
CVarnexThread::CVarnexThread()
    : m_profileMemory(NewZeroedArray<uint8_t>(kBlockBytes)), m_markMemory(NewZeroedArray<uint8_t>(kBlockBytes))
{
    m_profiles.data = m_profileMemory.get();
    m_profiles.capacity = kBlockBytes;
    m_marks.data = m_markMemory.get();
    m_marks.capacity = kBlockBytes;
}

CVarnexThread::~CVarnexThread()
{
    try {
        // Closing and logging may raise, hence the catch. In a destructor the call reaches this
        // class's HwDispose, not one of a derived class.
        HwDispose();
    } catch (...) {
        // A destructor must not raise; the wrapper is gone either way.
    }
}

// The caller takes ownership of the result. Only the Ethernet path uses it; the simulated paths
// build their wrapper themselves.
VarnexWrap::VarnexWrap* CVarnexThread::MakeCameraWrapper()
{
    return new VarnexWrap::VarnexWrap();
}

// Set-up ------------------------------------------------------------------------------------------------------

bool CVarnexThread::InitDevice()
{
    // Poco::Exception derives from std::exception, so its handler must stand first; otherwise the
    // original exception would be reduced to its what text instead of being passed on as the
    // nested one.
    try {
        LogDevice("InitDevice", 8);
        LogToDeviceLogger("VarnexThread::InitDevice " + std::string(kHeaderDashes, '-'));
        Log(Percents(), kSetUpLogPriority);
        ConnectCamera();
        // ConnectCamera either set the wrapper or raised, so it can be used here without a check.
        if (m_wrapper->IsConnected())
            Identify();
        // A camera that did not connect is not reported here: the next StartGrab says what is wrong.
        Log(Percents(), kSetUpLogPriority);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("VarnexThread::InitDevice->Error", e);
    } catch (const std::exception& e) {
        throw ZavLogicException(Poco::format("VarnexThread::InitDevice->Unspecified error: %s", std::string(e.what())));
    } catch (...) {
        throw ZavLogicException("VarnexThread::InitDevice->Unspecified system error");
    }
    return true;
}

void CVarnexThread::ConnectCamera()
{
    // A camera left open by an earlier set-up is closed before a new one takes its place.
    HwDispose();
    // The type must match exactly, including case. An unknown type raises after the old camera has
    // already been closed.
    const std::string& kind = GetDevice()->GetType();
    if (kind == "SIMULFILE")
        ConnectSimulationFile();
    else if (kind == "SIMULFUNC")
        ConnectSimulationFunction();
    else if (kind == "ETH")
        ConnectEthernetCamera();
    else
        throw ZavLogicException(FormatDeviceText(Poco::format("'%s' - Unsupported device connection!", kind)), 1);
}

void CVarnexThread::ConnectSimulationFile()
{
    CDevice& device = *GetDevice();
    // The cast gives null both for a missing connection and for one of another kind, so the check
    // below covers the two.
    const auto* file = dynamic_cast<const CConnectionTypeFile*>(device.GetConnection());
    if (file == nullptr)
        throw ZavLogicException(FormatDeviceText("no simulation file configured"), 1);
    LogDevice("Connect:", kSetUpLogPriority);
    LogDevice(Poco::format("Simulation: File: %s, FileType: %s, SamplingValue: %s\n", file->GetFile(),
                           std::string(file->GetFileType() == 0 ? "dump" : "channel"),
                           NumberText(device.GetSamplingValue())),
              kSetUpLogPriority);
    // Held locally until the file is open: if initialisation raises, this wrapper is destroyed and
    // m_wrapper stays empty, so later steps report an invalid handler.
    std::unique_ptr<VarnexWrap::SimulatedVarnexWrap> wrapper(new VarnexWrap::SimulatedVarnexWrap());
    wrapper->InitializeSimulationFile(file->GetFile(), file->GetFileType(), kProtocolTimeoutMs, "",
                                      kMeasurementConfiguration);
    m_wrapper = std::move(wrapper);
    // Only a channel file has no marks of its own: its profiles take the card's encoder count.
    device.SetSimulating(file->GetFileType() == 1);
}

void CVarnexThread::ConnectSimulationFunction()
{
    CDevice& device = *GetDevice();
    const auto* function = dynamic_cast<const CConnectionTypeFunc*>(device.GetConnection());
    const std::string functionText = function != nullptr ? function->GetFunction() : std::string();
    int functionNumber = 0;
    // Text that is no integer selects function 0, for which the simulated camera delivers zeros
    // instead of failing.
    if (!Poco::NumberParser::tryParse(functionText, functionNumber))
        functionNumber = 0;
    LogDevice("Connect:", kSetUpLogPriority);
    LogDevice(Poco::format("Simulation: Func: %s, SamplingValue: %s\n", functionText,
                           NumberText(device.GetSamplingValue())),
              kSetUpLogPriority);
    std::unique_ptr<VarnexWrap::SimulatedVarnexWrap> wrapper(new VarnexWrap::SimulatedVarnexWrap());
    wrapper->InitializeSimulationFunc(functionNumber, kProtocolTimeoutMs, "", kMeasurementConfiguration);
    m_wrapper = std::move(wrapper);
    // Makes StoreProfile place these profiles by the encoder count in the data model; the
    // simulated camera's own marks then do not decide the position.
    device.SetSimulating(true);
}

void CVarnexThread::ConnectEthernetCamera()
{
    // The camera needs this long after power-up before it answers.
    SleepMs(kEthernetSettleMs);
    CDevice& device = *GetDevice();
    const auto* network = dynamic_cast<const CConnectionTypeTCP*>(device.GetConnection());
    if (network == nullptr)
        throw ZavLogicException(FormatDeviceText("no network connection configured"), 1);
    Poco::Path parameterPath(DataModel()->GetModeDataDir(), Poco::Path::PATH_UNIX);
    // Marks the last path element as a directory. Without it setFileName would replace that
    // element when the configured directory has no slash at its end.
    parameterPath.makeDirectory();
    parameterPath.setFileName(device.GetName() + ".prm");
    const std::string parameterFile = parameterPath.toString(Poco::Path::PATH_UNIX);
    LogDevice("Connect:", kSetUpLogPriority);
    LogDevice(Poco::format("TCP: Addr: %s, Config: %s\n", network->GetDestinationAddress(), parameterFile),
              kSetUpLogPriority);
    // Stored before Initialize runs, unlike the simulated wrappers: if Initialize raises, the
    // wrapper remains in m_wrapper and the next HwDispose closes it.
    m_wrapper.reset(MakeCameraWrapper());
    m_wrapper->Initialize(network->GetDestinationAddress(), kProtocolTimeoutMs, parameterFile,
                          kMeasurementConfiguration);
}

// Needs a connected wrapper. The three strings are filled by GetCameraInfo and then go both to the
// log and to the board information.
void CVarnexThread::Identify()
{
    ConfigureDevice();
    LogDevice("Identification:", kSetUpLogPriority);
    std::string firmware;
    std::string version;
    std::string serial;
    m_wrapper->GetCameraInfo(firmware, version, serial);
    LogDevice(Poco::format("VER = %s, SN = %s, FW = %s", version, serial, firmware), kSetUpLogPriority);
    SetBoardInfo(serial, version, firmware);
}

bool CVarnexThread::ConfigureDevice()
{
    try {
        if (!m_wrapper)
            throw ZavLogicException(FormatDeviceText("VarnexThread::ConfigureDevice->Invalid handler!"));
        m_wrapper->SetActiveConfiguration(kMeasurementConfiguration);
        m_wrapper->GetCameraState();
        // Only switches the dump on. A setting of 0 leaves the dump state as it is.
        if (DataModel()->Configuration.DumpVNX != 0)
            SetDumpEnabled(true);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("VarnexThread::ConfigureDevice->Error", e);
    } catch (const std::exception& e) {
        throw ZavLogicException(
            Poco::format("VarnexThread::ConfigureDevice->System error: %s", std::string(e.what())));
    } catch (...) {
        throw ZavLogicException("VarnexThread::ConfigureDevice->Fatal Error");
    }
    return true;
}

bool CVarnexThread::HWStart()
{
    // The result needs no check, since InitDevice returns true or raises.
    InitDevice();
    return true;
}

bool CVarnexThread::OnHwStop()
{
    HwDispose();
    return true;
}

bool CVarnexThread::HwDispose()
{
    if (m_wrapper) {
        LogDevice("HwDispose - Close", 6);
        // The wrapper is moved out before Close, so m_wrapper is empty even if Close raises, and
        // the local pointer still destroys the object. A second call finds nothing to do, which
        // lets the destructor, the stop and error handlers and ConnectCamera all call this freely.
        std::unique_ptr<VarnexWrap::VarnexWrap> wrapper = std::move(m_wrapper);
        wrapper->Close();
    }
    return true;
}

bool CVarnexThread::OnErrorFatal()
{
    // Unlike OnError, which ends the measurement but keeps the camera open, this closes the
    // camera; a new InitDevice is needed afterwards.
    HwDispose();
    return true;
}

// Measurement -----------------------------------------------------------------------------------------------

bool CVarnexThread::StartMeasure()
{
    CDeviceThread::StartMeasure();
    ResetBuffers();
    // The wrapper is empty when set-up failed or HwDispose ran since; grabbing then cannot start.
    if (!m_wrapper)
        throw ZavRuntimeException("VarnexThread::StartMeasure->Invalid handler!");
    m_wrapper->StartGrab();
    m_wrapper->GetFrameGrabberStatus();
    return true;
}

bool CVarnexThread::OnMeasure()
{
    // After a pause the raw dump goes on: starting it again would cut what the measurement dumped so far.
    if (!IsResumingMeasurement())
        DumpSaverStart();
    return true;
}

bool CVarnexThread::StopMeasure()
{
    CDeviceThread::StopMeasure();
    // Reported once at the end rather than for each profile, and set back to 0 so the next
    // measurement counts its own.
    if (m_unplacedProfiles > 0)
        LogDevice(Poco::format("StopMeasure - %s damaged profiles without their mark were not stored",
                               Poco::NumberFormatter::format(m_unplacedProfiles)),
                  kSetUpLogPriority);
    m_unplacedProfiles = 0;
    DumpSaverStop();
    // OnError also comes this way, possibly without a wrapper, so a missing one is passed over
    // here and not raised.
    if (m_wrapper)
        m_wrapper->StopGrab();
    return true;
}

bool CVarnexThread::OnError()
{
    return StopMeasure();
}

bool CVarnexThread::ProcessData()
{
    // The handlers run from the narrow types to the wide ones. A VARNEXException, such as the one
    // for a simulation file that cannot be read, is neither logic nor runtime error in POCO's tree
    // and so leaves as a ZavThreadException, while a block that is too small leaves as a logic
    // exception.
    try {
        if (!m_wrapper)
            throw ZavRuntimeException("VarnexThread::ProcessData->Invalid handler!");
        FetchProfiles();
        // The simulated camera delivers at once; the thread keeps the configured rate itself.
        const double sampling = GetDevice()->GetSamplingValue();
        // A rate of 300 per second gives 3 ms, and any rate above 1000 gives 0. The time the fetch
        // itself took is not subtracted, so the true rate lies somewhat below the configured one.
        if (GetDevice()->IsSimulated() && sampling > 0.0)
            SleepMs(static_cast<int64_t>(std::trunc(1000.0 / sampling)));
        ++m_processCount;
    } catch (const Poco::LogicException& e) {
        throw ZavLogicException("VarnexThread::ProcessData - Logic Error", e);
    } catch (const Poco::RuntimeException& e) {
        throw ZavRuntimeException("VarnexThread::ProcessData - Runtime Error", e);
    } catch (const Poco::Exception& e) {
        throw ZavThreadException("VarnexThread::ProcessData - Error", e);
    } catch (const std::exception& e) {
        throw ZavThreadException(Poco::format("VarnexThread::ProcessData - System Error : %s", std::string(e.what())));
    } catch (...) {
        throw ZavThreadException("VarnexThread::ProcessData - Fatal Error");
    }
    return true;
}

void CVarnexThread::FetchProfiles()
{
    for (;;) {
        const int64_t startMs = Clock().NowMs();
        // Marks are requested every time, because StoreProfiles needs one for each profile. Both
        // blocks are filled anew by this call, so their content must be stored before the next
        // round.
        const int32_t status = m_wrapper->GetNextProfiles(&m_profiles, kFetchTimeoutMs, true, &m_marks);
        if (status == kStatusTimeout) {
            if (Clock().NowMs() - startMs >= kNoDataLimitMs)
                throw ZavRuntimeException("VarnexThread::MeasureProcess - Error: NoData", 1);
            SleepMs(kRetryPauseMs);
            continue;
        }
        if (status != 0)
            throw ZavRuntimeException(Poco::format("VarnexThread::MeasureProcess - Error: %d", static_cast<int>(status)),
                                      1);
        StoreProfiles();
        // Covers the successful fetch together with the storing, so a slow step in the log can
        // come from either the camera or the buffers and the dump.
        const int64_t elapsedMs = Clock().NowMs() - startMs;
        if (elapsedMs >= kSlowStepMs)
            LogDevice(Poco::format("ProcessData - %s : %s ms [Profiles= %s]", Poco::NumberFormatter::format(m_sampleCount),
                                   Poco::NumberFormatter::format(elapsedMs),
                                   Poco::NumberFormatter::format(m_profiles.profileCount)),
                      kSetUpLogPriority);
        return;
    }
}

// Records ---------------------------------------------------------------------------------------------------

uint32_t CVarnexThread::MarkWord(const uint8_t* markWords, int word) const
{
    // A mark word that lies past the mark memory reads as 0 instead of outside it.
    const int64_t offset = (markWords - m_marks.data) + static_cast<int64_t>(word) * kMarkWordBytes;
    // markWords must point into the mark memory, since the offset is counted from its start. With
    // 16-byte mark records, word 3 of the record at position 2 lies at 2 * 16 + 3 * 4 = 44.
    uint32_t value = 0;
    if (offset >= 0 && offset + kMarkWordBytes <= m_marks.capacity)
        std::memcpy(&value, m_marks.data + offset, sizeof(value));
    return value;
}

CVarnexThread::ScanWords CVarnexThread::ScanWordsOf(const uint8_t* markWords, int markBytes) const
{
    // A real camera's wrapper follows each profile's mark words with the scan's id and the library's scan
    // status (0 complete, else the bytes that never came); a simulated camera has neither.
    ScanWords words;
    const int markWidth = m_marks.valuesPerProfile;
    // The two extra words must fit into this profile's own mark bytes, or the read would take them
    // from the next profile. With 4 mark words they are words 4 and 5, so at least 24 bytes are
    // needed.
    if (GetDevice()->IsSimulated() || markWidth < 1 || (markWidth + 2) * kMarkWordBytes > markBytes)
        return words;
    words.scanId = MarkWord(markWords, markWidth);
    words.status = MarkWord(markWords, markWidth + 1);
    return words;
}

bool CVarnexThread::IsPlaceable(uint32_t mark, const ScanWords& scan) const
{
    // A slot no scan filled carries nothing of the camera's; a damaged scan whose mark was lost with its block
    // reads mark 0 (the library clears what never came) and cannot be placed on the track.
    if (scan.scanId == kNoScanId)
        return false;
    // A complete scan keeps mark 0, which is then a real position. With a status of 512 the scan
    // is stored if its mark is 40 and dropped if its mark is 0.
    return scan.status == 0 || mark != 0;
}

void CVarnexThread::StoreProfiles()
{
    // Also guards the divisions below against a count of 0.
    const int count = m_profiles.profileCount;
    if (count <= 0)
        return;
    // The distance between profiles is derived from the total, which assumes equal sizes without
    // gaps: 3 profiles in 9216 bytes lie 3072 bytes apart. The mark records get their own distance
    // in the same way.
    const int profileBytes = m_profiles.bytesUsed / count;
    const int markBytes = m_marks.bytesUsed / count;
    for (int p = 0; p < count; ++p) {
        const uint8_t* source = m_profiles.data + static_cast<int64_t>(p) * profileBytes;
        const uint8_t* markWords = m_marks.data + static_cast<int64_t>(p) * markBytes;
        const uint32_t firstMarkWord = MarkWord(markWords, 0);
        const ScanWords scan = ScanWordsOf(markWords, markBytes);
        if (!IsPlaceable(firstMarkWord, scan)) {
            // A dropped profile is counted here only: it adds nothing to m_sampleCount and reaches
            // neither the buffers nor the raw dump. StopMeasure reports the number.
            ++m_unplacedProfiles;
            continue;
        }
        ++m_sampleCount;
        // Stays -1 when no buffer took the profile; the debug dump then shows -1 as the index.
        int lastIndex = -1;
        StoreProfile(source, profileBytes, firstMarkWord, scan.status, lastIndex);

        if (DumpSaver() != nullptr) {
            // One dump record per profile: the unscaled mark word, then the profile, which is what the
            // simulated camera replays.
            DumpSaver()->Save(&firstMarkWord, kMarkWordBytes);
            DumpSaver()->Save(source, profileBytes);
        }
        // The debug level must equal this value; a higher one does not switch the text dump on.
        if (DataModel()->Configuration.DebugVNX == kProfileDumpLevel)
            DumpProfile(lastIndex, static_cast<uint8_t>(firstMarkWord & 0xFF),
                        reinterpret_cast<const uint16_t*>(source), profileBytes / 2);
    }
}

// Writes the same profile into each buffer of the device that has a record to give; a buffer
// without one is passed over. lastIndex receives the index from the last buffer that took the
// profile and is left alone if none did.
void CVarnexThread::StoreProfile(const uint8_t* source, int profileBytes, uint32_t mark, uint32_t status,
                                 int& lastIndex)
{
    // The real camera counts marks in quarters of the encoder count; the product wraps in 32 bits and the
    // index is that 32-bit value sign-extended.
    int64_t index = static_cast<int64_t>(mark);
    // Mark 250 becomes 1000. Mark 0x20000000 becomes 0x80000000 and is stored as -2147483648, and
    // 0x3FFFFFFF becomes -4.
    if (!GetDevice()->IsSimulated())
        index = static_cast<int64_t>(static_cast<int32_t>(mark * 4u));
    // These simulated profiles follow the count that the card thread last gave to the data model,
    // so they move along the track with the card's samples.
    if (GetDevice()->IsSimulated() && GetDevice()->IsSimulating())
        index = DataModel()->GetIrcCount();

    // As many range bytes as the layout's first entry holds, but never more than the record's range area or
    // than the profile delivered; the rest of the range area stays zero.
    const CDataVectorInfo* layout = GetDataHandler();
    const CDataHandler* rangeHandler = layout != nullptr ? layout->GetAt(0) : nullptr;
    int copyBytes = rangeHandler != nullptr ? static_cast<int>(rangeHandler->GetRawSize()) : CVarnexData::kRangeBytes;
    // A layout entry of 2048 bytes with a profile of 3072 copies 2048 and leaves 1024 to be
    // zeroed. The lower limit of 0 matters because a negative size would turn into a huge one when
    // cast to size_t.
    copyBytes = std::max(0, std::min({copyBytes, CVarnexData::kRangeBytes, profileBytes}));

    const CObjectCollection<CDataVectorBuffer>* buffers = DeviceBuffers();
    for (int b = 0; buffers != nullptr && b < buffers->count; ++b) {
        CDataVectorBuffer* buffer = buffers->items[b];
        if (buffer == nullptr)
            continue;
        const int reserved = buffer->Reserve();
        if (reserved < 0) {
            buffer->Cancel(reserved);
            continue;
        }
        CDataVector* record = buffer->Get(reserved);
        // The offsets written below are fixed, so a short record has to be refused before the
        // first copy. The reservation is given back before raising; buffers served earlier in the
        // loop keep their record.
        if (record == nullptr || record->GetSize() < CVarnexData::kPayloadBytes) {
            buffer->Cancel(reserved);
            throw ZavLogicException(Poco::format("VarnexThread::StoreProfiles - the record of %d bytes cannot hold a "
                                                 "profile of %d bytes",
                                                 record != nullptr ? record->GetSize() : 0,
                                                 static_cast<int>(CVarnexData::kPayloadBytes)));
        }
        uint8_t* payload = record->GetData();
        std::memcpy(payload + CVarnexData::kRangeOffset, source, static_cast<size_t>(copyBytes));
        // Records of a ring buffer are used again, so without this the tail would show range
        // values of an older profile.
        std::memset(payload + CVarnexData::kRangeOffset + copyBytes, 0,
                    static_cast<size_t>(CVarnexData::kRangeBytes - copyBytes));
        std::memcpy(payload + CVarnexData::kMarkOffset, &index, sizeof(index));
        std::memcpy(payload + CVarnexData::kStatusOffset, &status, sizeof(status));
        // Comes after the range values, mark and status are all in place, because committing hands
        // the record over as finished.
        buffer->Commit(reserved);
        lastIndex = reserved;
    }
}

// Appends one text line per profile: the index, the low byte of the mark and then the values,
// separated by tabs. Index 7 with mark 300 starts as "   7", tab, "0044", since 300 modulo 256 is
// 44.
void CVarnexThread::DumpProfile(int index, uint8_t markByte, const uint16_t* values, int count)
{
    Poco::Path path(DataModel()->GetTempDir(), Poco::Path::PATH_UNIX);
    path.makeDirectory();
    path.setFileName(DeviceName() + "_data.dump");
    const std::string fileName = path.toString(Poco::Path::PATH_UNIX);
    std::string line;
    char field[32];
    std::snprintf(field, sizeof(field), "%4d\t%04d", index, static_cast<int>(markByte));
    line += field;
    for (int i = 0; i < count; ++i) {
        uint16_t value = 0;
        // The values lie in a byte buffer whose distance between profiles may be odd, so each is
        // copied out instead of being read through the pointer.
        std::memcpy(&value, values + i, sizeof(value));
        std::snprintf(field, sizeof(field), "\t%u", static_cast<unsigned>(value));
        line += field;
    }
    line += '\n';
    // The line is complete before the file is opened and goes out in one WriteAll call. A POCO
    // failure is replaced by a logic exception that names the file; its original text is not
    // carried along.
    try {
        const CFileDescriptor file = DataFile::OpenToAppend(fileName);
        DataFile::WriteAll(file, line.data(), line.size(), fileName);
    } catch (const Poco::Exception&) {
        throw ZavLogicException(Poco::format("Cannot save into file '%s'!", fileName), 1);
    }
}
