/*
 * Turns the raw GPS integers of a record into latitude and longitude in decimal degrees and
 * altitude in metres, and writes them to signals of the same record. Each record is converted from
 * its own values alone. The signal names must be set before Start, which binds them to the data
 * model and the buffer. Process and Stop then work through the pending records.
 */
#include "GPSInterpolateModule.h"

#include "core/DataTypeInfo.h"
#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/DataModel.h"

#include <Poco/Message.h>

namespace {

const double kRawScale = 10000000.0;

}  // namespace

void CGPSInterpolateModule::Reset()
{
    CDataModule::Reset();
    // Empties the names, so SetSignals has to be called again before the next Start.
    SetSignals("", "", "", "", "", "", "");
}

void CGPSInterpolateModule::SetSignals(const std::string& counter, const std::string& rawLatitude,
                                       const std::string& rawLongitude, const std::string& rawAltitude,
                                       const std::string& latitude, const std::string& longitude,
                                       const std::string& altitude)
{
    m_counter.SetSymbol(counter);
    m_rawLatitude.SetSymbol(rawLatitude);
    m_rawLongitude.SetSymbol(rawLongitude);
    m_rawAltitude.SetSymbol(rawAltitude);
    m_latitude.SetSymbol(latitude);
    m_longitude.SetSymbol(longitude);
    m_altitude.SetSymbol(altitude);
}

void CGPSInterpolateModule::Start()
{
    RunWrapped("GPSInterpolator - Start - ", [&] {
        CDataModule::Start();
        // Checked before the bindings, which dereference the model.
        if (m_dataModel == nullptr)
            throw ZavDataModuleException("DataModule - init - incorrect inicialization!");
        m_counter.Bind(*m_dataModel, m_buffer);
        m_rawLatitude.Bind(*m_dataModel, m_buffer);
        m_rawLongitude.Bind(*m_dataModel, m_buffer);
        m_rawAltitude.Bind(*m_dataModel, m_buffer);
        m_latitude.Bind(*m_dataModel, m_buffer);
        m_longitude.Bind(*m_dataModel, m_buffer);
        m_altitude.Bind(*m_dataModel, m_buffer);
    });
}

void CGPSInterpolateModule::Stop()
{
    RunWrapped("GPSInterpolator - Stop - ", [&] {
        // Records that arrived after the last Process are still converted before the run ends.
        ProcessPendingRecords();
        Log("GPSInterpolator - Stop - DataBuffer flushed", Poco::Message::PRIO_NOTICE);
    });
}

void CGPSInterpolateModule::Process()
{
    RunWrapped("GPSInterpolator - Process - ", [&] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

double CGPSInterpolateModule::NmeaToDegrees(int64_t raw) const
{
    const double value = static_cast<double>(raw) / kRawScale;
    // The raw value packs degrees and minutes as degrees * 100 + minutes. For raw 48075000000 the
    // value is 4807.5: the integer division gives 48 degrees, the remaining 7.5 minutes give
    // 0.125, together 48.125. A negative value keeps its sign in both parts.
    const int32_t degrees = DataTypeInfo::TruncateToInt32(value) / 100;
    return degrees + (value - 100.0 * degrees) / 60.0;
}

double CGPSInterpolateModule::RawToMetres(int64_t raw) const
{
    return static_cast<double>(raw) / kRawScale;
}

bool CGPSInterpolateModule::ProcessData(int recordIndex)
{
    return RunWrapped("GPSInterpolator - ProcessData - ", [&] {
        if (m_buffer->Get(recordIndex) == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        // A raw signal without a value in this record reads as 0, so the outputs get 0 rather than
        // stay unwritten.
        const int64_t latitude = m_rawLatitude.Accessor().Get(recordIndex, 0);
        const int64_t longitude = m_rawLongitude.Accessor().Get(recordIndex, 0);
        const int64_t altitude = m_rawAltitude.Accessor().Get(recordIndex, 0);
        m_latitude.Accessor().Write(recordIndex, NmeaToDegrees(latitude));
        m_longitude.Accessor().Write(recordIndex, NmeaToDegrees(longitude));
        m_altitude.Accessor().Write(recordIndex, RawToMetres(altitude));
        m_latitude.Accessor().MarkWritten(recordIndex);
        m_longitude.Accessor().MarkWritten(recordIndex);
        m_altitude.Accessor().MarkWritten(recordIndex);
        return true;
    });
}
