// The pieces from which the trolley model assembles the processing chain of its run mode: event, device and
// step buffers, the segment "TVK", domains, data processors with their module lists, and the resampling
// maps. Every object made here (except the event buffers, which the model itself owns and frees in Reset)
// goes into the model's chain store and lives as long as the model; nothing is allocated once a
// measurement runs. The rings' memory is allocated here, but each record is made in it only when its ring
// first reaches it, so a ring's pages are touched only for the records it has used.
#pragma once

#include "TVKChainStore.h"

#include "processing/resamplers/ResamplingSignalMap.h"

#include "core/DataVectorBuffer.h"
#include "model/Device.h"

#include <memory>
#include <string>

class CDataProcessor;
class CDataVectorBuffer;
class CDataVectorInfo;
class CDevice;
class CDomain;
class CKmModule;
class CSegment;
class CTVKChainStore;
class CTVKDataModel;

class CTVKChainBuilder {
public:
    // Record counts of the rings the chains allocate.
    static constexpr int kEventRecords = 100000;
    static constexpr int kDeviceRecords = 1024;
    static constexpr int kGpsRecords = 10;
    static constexpr int kReplayCardRecords = 2;
    static constexpr int kStepRecords = 400;
    static constexpr int kPointMeasurementRecords = 2;
    static constexpr int kSegmentCapacity = 2;
    static constexpr int kDomainCapacity = 10;
    static constexpr const char* kSegmentName = "TVK";
    static constexpr const char* kDistanceDomainName = "TVK";
    // The track position and the kilometre position the distance domain places its events at.
    static constexpr const char* kTrackSignal = "ln";
    static constexpr const char* kLocationSignal = "km";

    CTVKChainBuilder(CTVKDataModel& model, CTVKChainStore& store) : m_model(model), m_store(store) {}

    // Room for the chain's segments and domains in the model's collections.
    void PrepareCollections();
    // A ring of event records over the layout; the caller hands it to the model, which owns it.
    CDataVectorBuffer* NewEventBuffer(CDataVectorInfo& layout);
    // The model's event buffer, then its FileEvent and GUIEvent buffers, which the devices "FILE01" and
    // "GUI01" also receive.
    void CreateEventBuffers();
    // The ring of one device, over the device's record layout, added to the device's buffers.
    template <typename TRecord>
    CDataVectorBuffer* CreateDeviceBuffer(const std::string& deviceName, int records);
    // The device of that exact name; a missing one raises ZavModelException
    // "TVKDataModel - chain - device '%s' is missing!".
    CDevice* FindDevice(const std::string& name);
    // The segment "TVK" with room for the domains, added to the model's segments.
    CSegment* CreateSegment();
    // A ring of combined step records over the layout.
    CDataVectorBuffer* CreateStepBuffer(CDataVectorInfo& layout, int records);
    // A data processor over the buffer with room for the modules of any chain.
    CDataProcessor* CreateProcessor(CDataVectorBuffer* buffer);
    CDomain* NewDomain();
    // The domain joins the model's domain collection, then the segment.
    void AddDomain(CSegment& segment, CDomain& domain);
    // A domain of events only: no resampler, processor, saver or loader; not published, not cleared on start.
    void AddEventDomain(CSegment& segment, const std::string& name, CDataVectorBuffer* buffer,
                        const std::string& signal);
    // The event domains "Event", "FileEvent" and "GUIEvent" over the model's buffers.
    void AddEventDomains(CSegment& segment);
    // The distance domain's modules shared by the measurement and the batch-processing chain, in their
    // order: kilometre (master), event processor, limits, profile calibration right and left, laser block,
    // wear right and left, profile resampling left and right, calculator, GPS interpolation. Returns the
    // master kilometre module.
    CKmModule* AddDistanceModules(CDataProcessor& processor, CDataVectorBuffer* events, CDataVectorBuffer* guiEvents);
    // The point-measurement domain's modules, every signal with the prefix "pm".
    void AddPointMeasurementModules(CDataProcessor& processor, CKmModule* master, CDataVectorBuffer* pointEvents,
                                    CDataVectorBuffer* events);

    // The kilometre module of the distance domain: its signals and the user settings it reads.
    static void SetKmSignals(CKmModule& km);
    // The name under which the card thread publishes the card's sampling rate, which every device resampler reads.
    static const char* FrequencyConstant();

    // The 33 rows of the distance domain, or the same rows with every key behind "pm".
    static ResamplingSignalMap DistanceMap();
    static ResamplingSignalMap PointMeasurementMap();
    // The 27 signals whose values a point-measurement event carries, separated by "|".
    static const char* const kPointMeasurementSignals;

private:
    template <typename T>
    T* Keep(T* object)
    {
        return m_store.Keep(object);
    }

    CTVKDataModel& m_model;
    CTVKChainStore& m_store;
};

template <typename TRecord>
CDataVectorBuffer* CTVKChainBuilder::CreateDeviceBuffer(const std::string& deviceName, int records)
{
    CDevice* device = FindDevice(deviceName);
    auto buffer = std::make_unique<CDataVectorBuffer>();
    buffer->Init(CRecordArray::MadeOnUse<TRecord>(records), true, device->GetDataLayout());
    CDataVectorBuffer* kept = Keep(buffer.release());
    device->AddBuffer(kept);
    return kept;
}
