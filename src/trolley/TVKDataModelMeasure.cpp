// The trolley's fixed description of what it measures: six devices with the layouts of their records, 33
// raw channels, both passes of the signal catalogue and the four event signals. cfg_zav.xml later only
// configures these objects, so their names are the keys the configuration and the chains look up.
//
// The order carries meaning: a channel finds its device by name, a signal its device and channel, and the
// point-measurement catalogue pairs with the main one handler for handler.

#include "TVKDataModel.h"

#include "model/AggregationKind.h"
#include "model/BrxDevice.h"
#include "model/Channel.h"
#include "model/GpsDevice.h"
#include "model/RawDataHandler.h"
#include "model/Signal.h"
#include "model/VarnexDevice.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <memory>
#include <vector>

namespace {

const int kDeviceCapacity = 10;
const int kChannelCapacity = 50;
const int kSignalCapacity = 200;
const int kCardLayoutCapacity = 20;
const int kCardRecordBytes = 57;
// The card packs two sample records into each stream packet (82 bytes with the trolley's 39-byte sample).
const int kCardRecordsPerPacket = 2;
const int kCameraLayoutCapacity = 10;
const int kCameraRecordBytes = 3084;
const int kGpsLayoutCapacity = 10;
const int kGpsRecordBytes = 29;
const int kEventLayoutCapacity = 1;
const int kEventLayoutRecordBytes = 1;

struct RawField {
    const char* name;
    const char* secondName;
    int32_t rawOffset;
    uint32_t rawSize;
    int32_t rawType;
};

// The card places each analogue value at the position of the signal that reads it, not by channel number.
const RawField kCardRecord[] = {
    {"pPlinthSideLeft", "pPlinthSideLeft", 0, 2, RAW_UINT16},
    {"pPlinthSideRight", "pPlinthSideRight", 2, 2, RAW_UINT16},
    {"pPlinthTopFront", "pPlinthTopFront", 4, 2, RAW_UINT16},
    {"pPlinthTopMiddle", "pPlinthTopMiddle", 6, 2, RAW_UINT16},
    {"pPlinthTopRear", "pPlinthTopRear", 8, 2, RAW_UINT16},
    {"pPlinthTopLeft", "pPlinthTopLeft", 10, 2, RAW_UINT16},
    {"speed", "speed", 12, 2, RAW_UINT16},
    {"pGuideGrooveSide", "pGuideGrooveSide", 14, 2, RAW_UINT16},
    {"pGuideGrooveWidth", "pGuideGrooveWidth", 16, 2, RAW_UINT16},
    {"pGuideGrooveTop", "pGuideGrooveTop", 18, 2, RAW_UINT16},
    {"pPowerGaugeLeft", "pPowerGaugeLeft", 20, 2, RAW_UINT16},
    {"pPowerAlignmentMiddle", "pPowerAlignmentMiddle", 22, 2, RAW_UINT16},
    {"pPowerAlignmentFront", "pPowerAlignmentFront", 24, 2, RAW_UINT16},
    {"pPowerAlignmentRear", "pPowerAlignmentRear", 26, 2, RAW_UINT16},
    {"pCantZX", "pCantZX", 28, 2, RAW_UINT16},
    {"pCantZY", "pCantZY", 30, 2, RAW_UINT16},
    {"lnr", "lnr", 32, 8, RAW_INT64},
    {"lnl", "lnl", 40, 8, RAW_INT64},
    {"GPSIndex", "gps", 48, 8, RAW_INT64},
    {"SamplingStop", "dig", 56, 1, RAW_UINT8},
};

const RawField kCameraRecord[] = {
    {"prf", "prf", 0, 3072, RAW_UINT16},
    {"index", "index", 3072, 8, RAW_INT64},
    {"status", "status", 3080, 4, RAW_UINT32},
};

const RawField kGpsRecord[] = {
    {"gps_quality", "gps_quality", 0, 1, RAW_INT8}, {"gps_cnt", "gps_cnt", 1, 4, RAW_UINT32},
    {"gps_lat", "gps_lat", 5, 8, RAW_INT64},        {"gps_lon", "gps_lon", 13, 8, RAW_INT64},
    {"gps_alt", "gps_alt", 21, 8, RAW_INT64},
};

struct ChannelRow {
    const char* device;
    const char* source;
    const char* mode;
    int16_t number;
    int32_t rawType;
};

// The sixteen analogue channels come first, made in a loop; these follow them.
const ChannelRow kFurtherChannels[] = {
    {"BRX01", "dig", "None", 0, RAW_UINT8},   {"BRX01", "irc", "None", 0, RAW_INT64},
    {"BRX01", "irc", "None", 1, RAW_INT64},   {"BRX01", "irc", "None", 12, RAW_INT64},
    {"VNX01", "irc", "None", 0, RAW_INT64},   {"VNX01", "stat", "None", 0, RAW_INT32},
    {"VNX01", "prf", "None", 0, RAW_UINT16},  {"VNX02", "irc", "None", 0, RAW_INT64},
    {"VNX02", "stat", "None", 0, RAW_INT32},  {"VNX02", "prf", "None", 0, RAW_UINT16},
    {"GPS01", "gps", "None", 0, RAW_INT8},    {"GPS01", "gps", "None", 1, RAW_INT32},
    {"GPS01", "gps", "None", 2, RAW_INT64},   {"GPS01", "gps", "None", 3, RAW_INT64},
    {"GPS01", "gps", "None", 4, RAW_INT64},   {"GUI01", "event", "", 0, RAW_BLOCK},
    {"FILE01", "event", "", 0, RAW_BLOCK},
};

struct EventSignalRow {
    const char* device;
    const char* source;
    const char* symbol;
    const char* name;
    int32_t saveMask;
    int32_t rawSize;
};

// "events" twice: the second belongs to the point-measurement events; a lookup by symbol finds the first.
const EventSignalRow kEventSignals[] = {
    {"", "", "events", "Events", 0x800, 0},
    {"FILE01", "event", "FileEvent", "FileEvent", 0, 0},
    {"GUI01", "event", "GUIEvent", "GUIEvent", 0x9, 8192},
    {"", "", "events", "Events", 0x800, 0},
};

template <size_t N>
std::unique_ptr<CDataVectorInfo> MakeLayout(const RawField (&fields)[N], int capacity, int recordBytes,
                                            std::vector<std::unique_ptr<CDataHandler>>& handlerOwner)
{
    auto layout = std::make_unique<CDataVectorInfo>();
    layout->Init(capacity, recordBytes);
    for (const RawField& field : fields) {
        auto handler = std::make_unique<CRawDataHandler>();
        RawDataLayoutItem item;
        item.rawOffset = field.rawOffset;
        item.rawSize = field.rawSize;
        item.rawDataType = field.rawType;
        item.secondName = field.secondName;
        item.symbol = field.name;
        handler->InitLayout(item);
        layout->Add(handler.get());
        handlerOwner.push_back(std::move(handler));  // a layout only refers to its handlers
    }
    return layout;
}

}  // namespace

void CTVKDataModel::InitMeasure()
{
    try {
        InitMeasureDevices();
        InitMeasureChannels();
        Signals.SetCapacity(kSignalCapacity);
        m_mainInfo.Init(kCatalogueSignalCount, kStepRecordBytes);
        InitSignals(m_mainInfo, "");
        m_eventsInfo.Init(kEventLayoutCapacity, kEventLayoutRecordBytes);
        InitEventSignals(m_eventsInfo, 0);
        m_fileEventInfo.Init(kEventLayoutCapacity, kEventLayoutRecordBytes);
        InitEventSignals(m_fileEventInfo, 1);
        m_guiEventInfo.Init(kEventLayoutCapacity, kEventLayoutRecordBytes);
        InitEventSignals(m_guiEventInfo, 2);
        m_pointMeasurementInfo.Init(kCatalogueSignalCount, kStepRecordBytes);
        InitSignals(m_pointMeasurementInfo, "pm");
        m_pointMeasurementEventsInfo.Init(kEventLayoutCapacity, kEventLayoutRecordBytes);
        InitEventSignals(m_pointMeasurementEventsInfo, 3);
    } catch (const ZavException& e) {
        throw ZavModelException("TVKDataModel - InitMeasure - error during initialization", e);
    }
}

void CTVKDataModel::InitMeasureDevices()
{
    Devices.SetCapacity(kDeviceCapacity);

    auto card = std::make_unique<CBrxDevice>();
    card->Init("BRX", "BRX01", "RS232", "TIME", "Hz", 250.0);
    card->SetDataModel(this);
    card->SetBufferCapacity(1);
    card->SetDataSizeFactor(kCardRecordsPerPacket);
    Devices.Add(card.get());
    m_deviceLayouts.push_back(MakeLayout(kCardRecord, kCardLayoutCapacity, kCardRecordBytes, m_rawHandlers));
    card.release()->SetDataLayout(m_deviceLayouts.back().get());

    for (const char* name : {"VNX01", "VNX02"}) {
        auto camera = std::make_unique<CVarnexDevice>();
        camera->Init("VNX", name, "ETH", "TIME", "Hz", 250.0);
        camera->SetDataModel(this);
        camera->SetBufferCapacity(1);
        Devices.Add(camera.get());
        m_deviceLayouts.push_back(MakeLayout(kCameraRecord, kCameraLayoutCapacity, kCameraRecordBytes, m_rawHandlers));
        camera.release()->SetDataLayout(m_deviceLayouts.back().get());
    }

    auto gps = std::make_unique<CGpsDevice>();
    gps->Init("GPS", "GPS01", "RS232", "", "", 0.0);
    gps->SetDataModel(this);
    gps->SetBufferCapacity(1);
    Devices.Add(gps.get());
    m_deviceLayouts.push_back(MakeLayout(kGpsRecord, kGpsLayoutCapacity, kGpsRecordBytes, m_rawHandlers));
    gps.release()->SetDataLayout(m_deviceLayouts.back().get());

    // The event devices record what the GUI and event files deliver; no thread reads them, so they need
    // no link to the model.
    const std::pair<const char*, const char*> eventDevices[] = {{"FILE", "FILE01"}, {"GUI", "GUI01"}};
    for (const auto& entry : eventDevices) {
        auto device = std::make_unique<CDevice>();
        device->Init(entry.first, entry.second, "", "NONE", "", 0.0);
        device->SetBufferCapacity(1);
        device->SetDataLayout(std::string(entry.second) == "FILE01" ? &m_fileEventInfo : &m_guiEventInfo);
        Devices.Add(device.get());
        device.release();
    }
}

void CTVKDataModel::InitMeasureChannels()
{
    Channels.SetCapacity(kChannelCapacity);
    const auto addChannel = [this](const ChannelRow& row) {
        auto channel = std::make_unique<CChannel>();
        channel->Init(row.device, row.source, row.mode, row.number, row.rawType, Devices);
        Channels.Add(channel.get());
        channel.release();
    };
    for (int16_t number = 0; number < 16; ++number)
        addChannel({"BRX01", "ad", "None", number, RAW_UINT16});
    for (const ChannelRow& row : kFurtherChannels)
        addChannel(row);
}

void CTVKDataModel::InitEventSignals(CDataVectorInfo& info, int row)
{
    const EventSignalRow& entry = kEventSignals[row];
    auto signal = std::make_unique<CSignal>();
    signal->Init(entry.device, entry.source, "", entry.symbol, entry.symbol, entry.name, "", 0, VALUE_NONE,
                 AGGREGATION_AVG, entry.saveMask, 0, false, &Devices, &Channels, 0);
    signal->InitDataHandler(0, entry.rawSize, 0, 0);
    if (Signals.count >= Signals.capacity)  // refused before the layout refers to the handler
        Signals.Add(signal.get());
    info.Add(signal->GetDataHandler());
    Signals.Add(signal.get());
    signal.release();
}
