/*
 * Builds the pieces of the model's processing chain: event rings, step buffers, segments, domains,
 * and processors filled with modules. Modules are tied together by signal names, so a name handed
 * to one as its result must be spelled the same where another takes it. The distance chain uses
 * the plain names and the point-measurement chain the same names with a "pm" prefix, both through
 * the same Configure helpers. The event rings have to be created before AddEventDomains, which
 * fetches them from the model, and the devices before the rings. The distance chain comes before
 * the point-measurement chain, whose km module needs a master.
 */
#include "TVKChainBuilder.h"

#include "TVKDataModel.h"
#include "TVKDataVector.h"

#include "model/DataEvent.h"
#include "model/Limits.h"
#include "model/LimitsModule.h"
#include "model/NumericValue.h"
#include "model/Segment.h"
#include "modules/PowerWearingCalculatorModule.h"
#include "modules/TVKCalculatorModule.h"
#include "modules/TVKLaserBlockModule.h"
#include "modules/TVKResamplingModule.h"
#include "modules/VarnexProfileCalibratorModule.h"
#include "processing/DataProcessor.h"
#include "processing/Domain.h"
#include "processing/modules/EventProcessorModule.h"
#include "processing/modules/GPSInterpolateModule.h"
#include "processing/modules/KmModule.h"
#include "processing/modules/PointMeasurementModule.h"

#include "core/ZavException.h"

// The list spells out the "pm" prefix: "pmVK" is "pm" + "VK", and "pmpPlinthTopFront" is "pm" +
// "pPlinthTopFront". The literals are joined without a separator, so each line but the last must
// end in '|' or two names would run together.
const char* const CTVKChainBuilder::kPointMeasurementSignals =
    "pmln|pmkm|pmLatitude|pmLongitude|pmAltitude|pmPowerGauge|pmPowerTopLeft|pmPowerTopRight|"
    "pmPowerInclinationLeft|pmPowerInclinationRight|pmPowerWearingMaxLeft|pmPowerWearingMaxRight|"
    "pmPowerAlignmentMiddle|pmPowerAlignmentFront|pmPowerAlignmentRear|pmPlinthGapLeft|pmPlinthGapRight|"
    "pmpPlinthTopFront|pmpPlinthTopMiddle|pmpPlinthTopRear|pmVK|pmPlinthCant|pmpGuideGrooveSide|"
    "pmpGuideGrooveWidth|pmGuideGrooveRight|pmGuideGrooveLeft|pmpGuideGrooveTop";

namespace {

// Changing this value also means rewriting kPointMeasurementSignals, which does not derive its
// names from it.
const char* const kPointMeasurementPrefix = "pm";

// The calculator's eight inputs and seven outputs, in the order of its SetSignals.
const char* const kCalculatorSignals[15] = {
    "PowerGaugeLeft", "PowerAlignmentMiddle", "pPlinthTopLeft", "pPlinthSideLeft", "pPlinthSideRight",
    "pGuideGrooveSide", "pGuideGrooveWidth", "pCantZY", "PlinthGapLeft", "PlinthGapRight",
    "PlinthCant", "GuideGrooveRight", "GuideGrooveLeft", "PowerGauge", "VK",
};

// The modules of one side of the distance domain and of its "pm" twin differ only by the prefix.
void ConfigureProfileCalibrator(CVarnexProfileCalibratorModule& module, const std::string& prefix, const char* side)
{
    // With prefix "pm" and side "Left" the names are "pmpPowerProfileLeft", "pmPowerProfileLeft"
    // and "pmLaserOffLeft". The second is also the profile name given to the wear calculator and
    // the resampling of that side.
    module.SetSignals(prefix + "pPowerProfile" + side, prefix + "PowerProfile" + side, prefix + "LaserOff" + side);
}

void ConfigureLaserBlock(CTVKLaserBlockModule& module, const std::string& p)
{
    // The arguments are told apart by position alone: the left flag is followed by one pair of
    // names, the right flag by three, each pair being the "p" name and then the plain one.
    module.SetSignals(p + "LaserOffLeft", p + "pPowerGaugeLeft", p + "PowerGaugeLeft", p + "LaserOffRight",
                      p + "pPowerAlignmentFront", p + "PowerAlignmentFront", p + "pPowerAlignmentMiddle",
                      p + "PowerAlignmentMiddle", p + "pPowerAlignmentRear", p + "PowerAlignmentRear");
}

// The wear calculator of one side; the constants carry no prefix.
void ConfigureWearCalculator(CPowerWearingCalculatorModule& module, const std::string& p, const char* side)
{
    // The copy makes the comparisons with "Right" compare text; on the bare pointer they would
    // compare addresses.
    const std::string s = side;
    module.SetSignals(p + "PowerProfile" + s, p + "PowerTop" + s, p + "PowerSide" + s, p + "RefPowerProfile" + s,
                      p + "PowerWearing" + s, p + "PowerInclination" + s, p + "PowerWearingMax" + s,
                      p + "PowerWearingMaxPoint" + s, s == "Right");
    const bool right = s == "Right";
    // Only the four area corners depend on the side; the two rail heights are shared. Any side
    // other than "Right" gets the left corners.
    module.SetConstants(NumericValueName(right ? NumericValue::PowerRightAreaY1 : NumericValue::PowerLeftAreaY1),
                        NumericValueName(right ? NumericValue::PowerRightAreaZ1 : NumericValue::PowerLeftAreaZ1),
                        NumericValueName(right ? NumericValue::PowerRightAreaY2 : NumericValue::PowerLeftAreaY2),
                        NumericValueName(right ? NumericValue::PowerRightAreaZ2 : NumericValue::PowerLeftAreaZ2),
                        NumericValueName(NumericValue::ReferenceRailHeight),
                        NumericValueName(NumericValue::PowerRailHeight));
}

void ConfigureProfileResampling(CTVKResamplingModule& module, const std::string& p, const char* side)
{
    // The second name of each pair is the first plus "LowResolution", so "PowerWearingLeft"
    // becomes "PowerWearingLeftLowResolution".
    module.SetSignals(p + "PowerProfile" + side, p + "PowerProfile" + side + "LowResolution",
                      p + "PowerWearing" + side, p + "PowerWearing" + side + "LowResolution");
}

void ConfigureCalculator(CTVKCalculatorModule& module, const std::string& p)
{
    // The array index is the argument position, so reordering kCalculatorSignals would swap
    // signals without a compile error. With "pm", n[4] gives "pmpPlinthSideRight" and n[14] gives
    // "pmVK".
    const char* const* n = kCalculatorSignals;
    module.SetSignals(p + n[0], p + n[1], p + n[2], p + n[3], p + n[4], p + n[5], p + n[6], p + n[7], p + n[8],
                      p + n[9], p + n[10], p + n[11], p + n[12], p + n[13], p + n[14]);
    // No prefix here: both chains work with the same nominal gauge.
    module.SetConstants(NumericValueName(NumericValue::NominalPowerGauge));
}

void ConfigureGpsInterpolation(CGPSInterpolateModule& module, const std::string& p)
{
    module.SetSignals(p + "GPSCnt", p + "GPSLat", p + "GPSLon", p + "GPSAlt", p + "Latitude", p + "Longitude",
                      p + "Altitude");
}

}  // namespace

void CTVKChainBuilder::PrepareCollections()
{
    // CreateSegment and AddDomain later fill these two collections through Add.
    m_model.Segments.SetCapacity(kSegmentCapacity);
    m_model.Domains.SetCapacity(kDomainCapacity);
}

// The unique_ptr frees the buffer if Init throws. On success the raw pointer goes to the caller,
// which must pass it on at once, as CreateEventBuffers does to the model.
CDataVectorBuffer* CTVKChainBuilder::NewEventBuffer(CDataVectorInfo& layout)
{
    auto buffer = std::make_unique<CDataVectorBuffer>();
    buffer->Init(CRecordArray::MadeOnUse<CDataEvent>(m_model.GetEventRingRecords()), true, &layout);
    return buffer.release();
}

void CTVKChainBuilder::CreateEventBuffers()
{
    // The three rings get the same number of records but each its own layout. The main ring is not
    // attached to a device here, while the file and GUI rings are.
    m_model.SetEventBuffer(NewEventBuffer(m_model.GetEventsVectorInfo()));
    m_model.SetFileEventBuffer(NewEventBuffer(m_model.GetFileEventVectorInfo()));
    m_model.SetGuiEventBuffer(NewEventBuffer(m_model.GetGuiEventVectorInfo()));
    FindDevice("FILE01")->AddBuffer(m_model.GetFileEventBuffer());
    FindDevice("GUI01")->AddBuffer(m_model.GetGuiEventBuffer());
}

CDevice* CTVKChainBuilder::FindDevice(const std::string& name)
{
    // Empty slots are skipped and the first match wins. A missing name throws instead of returning
    // null, which is why callers use the result unchecked.
    for (int i = 0; i < m_model.Devices.count; ++i) {
        CDevice* device = m_model.Devices.items[i];
        if (device != nullptr && device->GetName() == name)
            return device;
    }
    // Init always creates the six devices; a model that lost one must not link a null device.
    throw ZavModelException("TVKDataModel - chain - device '" + name + "' is missing!");
}

CSegment* CTVKChainBuilder::CreateSegment()
{
    CSegment* segment = Keep(new CSegment());
    // The segment gets the same domain capacity as the model's own list, because AddDomain puts
    // each domain into both.
    segment->Init(kSegmentName, &m_model, kDomainCapacity);
    m_model.Segments.Add(segment);
    return segment;
}

CDataVectorBuffer* CTVKChainBuilder::CreateStepBuffer(CDataVectorInfo& layout, int records)
{
    CDataVectorBuffer* buffer = Keep(new CDataVectorBuffer());
    // Each step record fills 23 small pages, and a replay writes the whole ring of 37 MB within its first
    // 400 steps: huge pages spare it most of the page faults that otherwise cost a good part of its time.
    buffer->Init(CRecordArray::MadeOnUse<CTVKDataVector>(records, PageSize::Huge), true, &layout);
    return buffer;
}

CDataProcessor* CTVKChainBuilder::CreateProcessor(CDataVectorBuffer* buffer)
{
    // AddDistanceModules and AddPointMeasurementModules add 12 modules each; check kChainCapacity
    // before adding another.
    CDataProcessor* processor = Keep(new CDataProcessor());
    processor->Init(&m_model, buffer);
    processor->SetCapacity(CDataProcessor::kChainCapacity);
    return processor;
}

CDomain* CTVKChainBuilder::NewDomain()
{
    // The domain is still bare: the caller has to Init it and then hand it to AddDomain.
    return Keep(new CDomain());
}

void CTVKChainBuilder::AddDomain(CSegment& segment, CDomain& domain)
{
    m_model.Domains.Add(&domain);
    segment.AddDomain(&domain);
}

void CTVKChainBuilder::AddEventDomain(CSegment& segment, const std::string& name, CDataVectorBuffer* buffer,
                                      const std::string& signal)
{
    CDomain* domain = NewDomain();
    // The domain is fully set up before AddDomain makes it reachable from the model and the
    // segment.
    domain->Init(name, &m_model, buffer, nullptr, nullptr, nullptr, nullptr);
    domain->SetResampled(false);
    domain->SetListed(false);
    domain->SetClearBuffer(false);
    domain->SetResamplingParams(signal, "NONE", "", "");
    AddDomain(segment, *domain);
}

void CTVKChainBuilder::AddEventDomains(CSegment& segment)
{
    // Only here do the domain and signal names differ, "Event" against "events"; the other two
    // domains use one name for both.
    AddEventDomain(segment, "Event", m_model.GetEventBuffer(), "events");
    AddEventDomain(segment, "FileEvent", m_model.GetFileEventBuffer(), "FileEvent");
    AddEventDomain(segment, "GUIEvent", m_model.GetGuiEventBuffer(), "GUIEvent");
}

// Fills the distance chain and returns its km module, which can serve as the master of the
// point-measurement chain. The modules are added along the flow of their signals: calibrated
// profiles before wear, wear before resampling, and the laser block before the calculator, which
// takes PowerGaugeLeft and PowerAlignmentMiddle.
CKmModule* CTVKChainBuilder::AddDistanceModules(CDataProcessor& processor, CDataVectorBuffer* events,
                                                CDataVectorBuffer* guiEvents)
{
    auto* km = Keep(new CKmModule());
    SetKmSignals(*km);
    // The km module, the event processor and the limits module must share this one ring to work on
    // the same events.
    km->SetEventBuffer(events);
    processor.AddModule(km);

    auto* eventProcessor = Keep(new CEventProcessorModule());
    eventProcessor->Init(events, kTrackSignal, kLocationSignal, NumericValueName(NumericValue::Kilometrage));
    // The operator's events are the input handled first in each step.
    eventProcessor->SetFirstInputBuffer(guiEvents);
    processor.AddModule(eventProcessor);

    auto* limits = Keep(new CLimitsModule());
    limits->Init(m_model.GetLimits());
    limits->SetEventBuffer(events);
    processor.AddModule(limits);

    for (const char* side : {"Right", "Left"}) {
        auto* calibrator = Keep(new CVarnexProfileCalibratorModule());
        ConfigureProfileCalibrator(*calibrator, "", side);
        processor.AddModule(calibrator);
    }

    auto* laserBlock = Keep(new CTVKLaserBlockModule());
    ConfigureLaserBlock(*laserBlock, "");
    processor.AddModule(laserBlock);

    for (const char* side : {"Right", "Left"}) {
        auto* wear = Keep(new CPowerWearingCalculatorModule());
        ConfigureWearCalculator(*wear, "", side);
        processor.AddModule(wear);
    }

    // The sides run in the opposite order to the loops above. Signal names end in or contain the
    // side, so neither side feeds the other.
    for (const char* side : {"Left", "Right"}) {
        auto* resampling = Keep(new CTVKResamplingModule());
        ConfigureProfileResampling(*resampling, "", side);
        processor.AddModule(resampling);
    }

    auto* calculator = Keep(new CTVKCalculatorModule());
    ConfigureCalculator(*calculator, "");
    processor.AddModule(calculator);

    auto* gps = Keep(new CGPSInterpolateModule());
    ConfigureGpsInterpolation(*gps, "");
    processor.AddModule(gps);
    return km;
}

// Mirrors the distance chain on the "pm" signals, with three differences: the km module is a
// slave, there is no limits module, and the event processor stands last, after the
// point-measurement module.
void CTVKChainBuilder::AddPointMeasurementModules(CDataProcessor& processor, CKmModule* master,
                                                  CDataVectorBuffer* pointEvents, CDataVectorBuffer* events)
{
    const std::string p = kPointMeasurementPrefix;
    auto* km = Keep(new CKmModule());
    // These names, "pmln" and "pmkm", must match those given to the event processor below and
    // those in kPointMeasurementSignals.
    km->InistAsSlave(p + "ln", p + "km", master);
    processor.AddModule(km);

    for (const char* side : {"Right", "Left"}) {
        auto* calibrator = Keep(new CVarnexProfileCalibratorModule());
        ConfigureProfileCalibrator(*calibrator, p, side);
        processor.AddModule(calibrator);
    }

    auto* laserBlock = Keep(new CTVKLaserBlockModule());
    ConfigureLaserBlock(*laserBlock, p);
    processor.AddModule(laserBlock);

    for (const char* side : {"Right", "Left"}) {
        auto* wear = Keep(new CPowerWearingCalculatorModule());
        ConfigureWearCalculator(*wear, p, side);
        processor.AddModule(wear);
    }

    for (const char* side : {"Left", "Right"}) {
        auto* resampling = Keep(new CTVKResamplingModule());
        ConfigureProfileResampling(*resampling, p, side);
        processor.AddModule(resampling);
    }

    auto* calculator = Keep(new CTVKCalculatorModule());
    ConfigureCalculator(*calculator, p);
    processor.AddModule(calculator);

    auto* gps = Keep(new CGPSInterpolateModule());
    ConfigureGpsInterpolation(*gps, p);
    processor.AddModule(gps);

    // Added after the modules that handle the listed signals. It is given two rings: pointEvents
    // as its event buffer and the events ring for its output.
    auto* pointMeasurement = Keep(new CPointMeasurementModule());
    pointMeasurement->SetParams(kPointMeasurementSignals, "PointMeasurementEvent");
    pointMeasurement->SetEventBuffer(pointEvents);
    pointMeasurement->SetOutputEventBuffer(events);
    processor.AddModule(pointMeasurement);

    auto* eventProcessor = Keep(new CEventProcessorModule());
    // This processor works on pointEvents and, unlike the one in the distance chain, gets no first
    // input buffer.
    eventProcessor->Init(pointEvents, p + "ln", p + "km", NumericValueName(NumericValue::Kilometrage));
    processor.AddModule(eventProcessor);
}

void CTVKChainBuilder::SetKmSignals(CKmModule& km)
{
    // The track and location signals are the same constants AddDistanceModules gives its event
    // processor, so both modules refer to one position.
    km.SetSignals(kTrackSignal, kLocationSignal, NumericValueName(NumericValue::StartKm),
                  NumericValueName(NumericValue::Kilometrage), NumericValueName(NumericValue::Orientation),
                  "LastStopKm");
}

const char* CTVKChainBuilder::FrequencyConstant()
{
    // Returns the name of the constant, not the frequency itself.
    return NumericValueName(NumericValue::BRX01ResamplingFreq);
}

ResamplingSignalMap CTVKChainBuilder::DistanceMap()
{
    return MeasurementResamplingSignalMap();
}

ResamplingSignalMap CTVKChainBuilder::PointMeasurementMap()
{
    ResamplingSignalMap map;
    // Only the key gets the prefix: a row "VK" would become "pmVK" with its value unchanged.
    // Deriving the map this way keeps it in step with DistanceMap when rows are added or removed.
    for (const auto& row : MeasurementResamplingSignalMap())
        map.insert({kPointMeasurementPrefix + row.first, row.second});
    return map;
}
