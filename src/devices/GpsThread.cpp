#include "GpsThread.h"

#include "GpsData.h"
#include "GpsReader.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "core/ObjectCollection.h"
#include "core/ZavException.h"
#include "model/ConnectionTypeSerial.h"
#include "model/ConnectionTypeTCP.h"
#include "model/DataModel.h"
#include "model/Device.h"
#include "model/Variable.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace {

const int kSetUpLogPriority = 5;
const int kHeaderDashes = 71;
const int kPercentSigns = 36;
const int kSimulationPeriodS = 1;
const int64_t kNoReaderPauseMs = 10;
const double kCoordinateScale = 10000000.0;
const double kWholeToleranceUnits = 0.001;

// The receiver's value (sent as decimal text) times 10^7, truncated toward zero. A product that is whole in
// decimal may come out of the binary multiplication a rounding error below it (4807.038 x 10^7 gives
// 48070379999.99999): such a product is taken whole, so that only true fractions are cut. NMEA values have
// at most a few more decimals than seven, so a true fraction is never that close to a whole number.
// A value that no 64-bit integer holds gives the lowest one, as the processor's own conversion does.
int64_t ScaledTruncated(double value)
{
    const double scaled = value * kCoordinateScale;
    const double nearest = std::nearbyint(scaled);
    const double whole = std::fabs(scaled - nearest) < kWholeToleranceUnits ? nearest : std::trunc(scaled);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(whole);
}

std::string Percents()
{
    return std::string(kPercentSigns, '%');
}

}  // namespace

CGpsThread::CGpsThread() = default;

CGpsThread::~CGpsThread()
{
    try {
        HwDispose();
    } catch (...) {
        // A destructor must not raise; the reader is gone either way.
    }
}

bool CGpsThread::InitDevice()
{
    try {
        LogDevice("InitDevice", 8);
        LogToDeviceLogger("GpsThread::InitDevice " + std::string(kHeaderDashes, '-'));
        Log(Percents(), kSetUpLogPriority);
        OpenReader();
        Log(Percents(), kSetUpLogPriority);
    } catch (const Poco::Exception& e) {
        throw ZavLogicException("GpsThread::InitDevice->Error", e);
    } catch (const std::exception& e) {
        throw ZavLogicException(Poco::format("GpsThread::InitDevice->Unspecified error: %s", std::string(e.what())));
    } catch (...) {
        throw ZavLogicException("GpsThread::InitDevice->Unspecified system error");
    }
    return true;
}

void CGpsThread::OpenReader()
{
    // A serial port is opened exclusively: an earlier reader lets go of it before a new one opens it.
    HwDispose();
    CDevice& device = *GetDevice();
    const std::string& type = device.GetType();
    if (type == "SIMULFUNC") {
        LogDevice("Simulation:", kSetUpLogPriority);
        LogDevice("Mode: function\n", kSetUpLogPriority);
        SetBoardInfo("Simulation", "gpssim", "fw001");
        m_reader.reset(new CGpsReader(Clock()));
        m_reader->InitSimulation(kSimulationPeriodS);
        return;
    }
    if (type == "RS232") {
        const auto* serial = dynamic_cast<const CConnectionTypeSerial*>(device.GetConnection());
        if (serial == nullptr)
            throw ZavLogicException("GpsThread::InitDevice - no serial connection configured");
        const int port = serial->GetPortNumber();
        const int baud = serial->GetSpeed();
        LogDevice("Connect:", kSetUpLogPriority);
        LogDevice(Poco::format("RS232 - Com: %d, Speed: %d, Rts: %d, Dtr: %d\n", port, baud, 1, 1), kSetUpLogPriority);
        m_reader.reset(new CGpsReader(Clock()));
        m_reader->OpenRs232(port, baud, true, true);
    } else if (type == "ETH") {
        // The receiver is always read over UDP, whatever protocol the connection names.
        const auto* network = dynamic_cast<const CConnectionTypeTCP*>(device.GetConnection());
        if (network == nullptr)
            throw ZavLogicException("GpsThread::InitDevice - no network connection configured");
        LogDevice("Connect:", kSetUpLogPriority);
        LogDevice(Poco::format("UDP - : Addr: %s, Port: %d\n", network->GetDestinationAddress(),
                               network->GetDestinationPort()),
                  kSetUpLogPriority);
        m_reader.reset(new CGpsReader(Clock()));
        m_reader->OpenUdp(network->GetSourceAddress(), static_cast<uint16_t>(network->GetSourcePort()),
                          network->GetDestinationAddress(), static_cast<uint16_t>(network->GetDestinationPort()));
    }
    ConfigureDevice();
    // The receiver is not asked who it is.
    LogDevice("Identification:", kSetUpLogPriority);
    LogDevice(Poco::format("VER = %s, SN = %s, FW = %s", std::string("GPS-unknown"), std::string("gpscom"),
                           std::string()),
              kSetUpLogPriority);
    SetBoardInfo("gpscom", "GPS-unknown", "");
}

bool CGpsThread::HWStart()
{
    InitDevice();
    return true;
}

bool CGpsThread::OnHwStop()
{
    HwDispose();
    return true;
}

bool CGpsThread::HwDispose()
{
    if (m_reader) {
        LogDevice("HwDispose - Close", 6);
        std::unique_ptr<CGpsReader> reader = std::move(m_reader);
        reader->Close();
    }
    return true;
}

bool CGpsThread::OnErrorFatal()
{
    HwDispose();
    return true;
}

bool CGpsThread::StartMeasure()
{
    CDeviceThread::StartMeasure();
    ResetBuffers();
    DumpSaverStart();
    if (!m_reader)
        throw ZavRuntimeException("GpsThread::StartMeasure->Invalid handler!");
    // Bytes received while the system was not measuring belong to no record.
    m_reader->FlushIn();
    return true;
}

bool CGpsThread::StopMeasure()
{
    CDeviceThread::StopMeasure();
    DumpSaverStop();
    return true;
}

bool CGpsThread::OnError()
{
    return StopMeasure();
}

bool CGpsThread::ProcessData()
{
    try {
        LogDevice("ProcessData", 7);
        if (m_reader) {
            m_reader->ReadFix(m_fix);
            if ((m_fix.mask & kNmeaGpgga) != 0)
                StoreGpsSample();
            SleepMs(0);
        } else {
            SleepMs(kNoReaderPauseMs);
        }
        ++m_sampleCount;
        ++m_processCount;
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException("GpsThread::ProcessData", e);
    }
    return false;
}

void CGpsThread::StoreGpsSample()
{
    const uint8_t quality = static_cast<uint8_t>(m_fix.quality & 0xFF);
    const uint32_t counter = static_cast<uint32_t>(m_sampleCount & 0xFFFFFFFF);
    const int64_t latitude = ScaledTruncated(m_fix.latitude);
    const int64_t longitude = ScaledTruncated(m_fix.longitude);
    const int64_t altitude = ScaledTruncated(m_fix.elevation);
    const CObjectCollection<CDataVectorBuffer>* buffers = DeviceBuffers();
    for (int b = 0; buffers != nullptr && b < buffers->count; ++b) {
        CDataVectorBuffer* buffer = buffers->items[b];
        if (buffer == nullptr)
            continue;
        const int index = buffer->Reserve();
        if (index < 0) {
            buffer->Cancel(index);
            continue;
        }
        CDataVector* record = buffer->Get(index);
        Log(Poco::format("GPS : %s : Q = %s, Lat = %s, Lon = %s, Alt = %s, Mask = %s",
                         Poco::NumberFormatter::format(m_sampleCount), Poco::NumberFormatter::format(m_fix.quality),
                         Poco::NumberFormatter::format(m_fix.latitude), Poco::NumberFormatter::format(m_fix.longitude),
                         Poco::NumberFormatter::format(m_fix.elevation), Poco::NumberFormatter::format(m_fix.mask)),
            7);
        DataModel()->SetVariable("GPSQuality", static_cast<double>(quality), "", kVariableRuntime);

        // Each value goes where the device's layout puts it; a layout that does not fit the record would
        // write outside it, so the record is dropped and the fault raised.
        const void* values[] = {&quality, &counter, &latitude, &longitude, &altitude};
        const uint32_t sizes[] = {sizeof(quality), sizeof(counter), sizeof(latitude), sizeof(longitude),
                                  sizeof(altitude)};
        const CDataVectorInfo* layout = GetDataHandler();
        for (int item = 0; item < 5; ++item) {
            const CDataHandler* handler = layout != nullptr ? layout->GetAt(item) : nullptr;
            if (handler == nullptr || handler->GetRawOffset() < 0 ||
                handler->GetRawOffset() + static_cast<int>(sizes[item]) > record->GetSize()) {
                buffer->Cancel(index);
                throw ZavLogicException(Poco::format(
                    "GpsThread::StoreGpsSample - layout item %d does not fit the record of %d bytes", item,
                    record->GetSize()));
            }
            std::memcpy(record->GetDataAt(handler->GetRawOffset()), values[item], sizes[item]);
        }
        buffer->Commit(index);
    }
}
