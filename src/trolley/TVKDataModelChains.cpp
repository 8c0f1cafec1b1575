// The processing chain of each run mode. Measurement: live card, cameras and GPS resampled by distance,
// the full set of computation modules, a saver and a loader, the event domains and the point-measurement
// chain. Evaluation: stored step records loaded back, only kilometres and events recomputed. Batch
// processing: a stored measurement replayed through the computation modules. Calibration: the card
// resampled by time for the channel calibration, nothing stored.

#include "TVKDataModel.h"

#include "TVKChainBuilder.h"
#include "TVKChainStore.h"

#include "devices/GpsData.h"
#include "devices/TVKBrxData.h"
#include "devices/VarnexData.h"
#include "model/NumericValue.h"
#include "model/Segment.h"
#include "modules/TVKAutoCalibrationModule.h"
#include "processing/DataProcessor.h"
#include "processing/Domain.h"
#include "processing/modules/CalibrationModule.h"
#include "processing/modules/EventProcessorModule.h"
#include "processing/modules/KmModule.h"
#include "processing/resamplers/TVKCntResampler.h"
#include "processing/resamplers/TVKKmMeasureLoader.h"
#include "processing/resamplers/TVKKmResampler.h"
#include "processing/resamplers/TVKTmResampler.h"
#include "storage/Loader.h"
#include "storage/Saver.h"
#include "storage/TVKSaver.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

#include <string>

namespace {

// The distance domain: 0.25 m steps of the track position "ln".
const char* const kTrackSignal = "ln";
const char* const kEquidistant = "Equidistant";
const char* const kDistanceUnit = "m";
const char* const kDistanceStep = "0.25";
// A point measurement aggregates 100 card samples into its one record.
const char* const kPointMeasurementStep = "100";
// Samples the channel calibration averages over, and that it backs up cfg_zav.xml before writing it.
const int kCalibrationWindowSamples = 100;
const bool kCalibrationBackup = true;

}  // namespace

// Runs one chain builder on the chain store; a ZavModelException of the building is reported under the
// builder's name.
void CTVKDataModel::RunChainBuilder(const char* builderName, void (CTVKDataModel::*build)(CTVKChainBuilder&))
{
    try {
        if (!m_chain)
            m_chain = std::make_unique<CTVKChainStore>();
        CTVKChainBuilder builder(*this, *m_chain);
        (this->*build)(builder);
    } catch (const ZavModelException& e) {
        throw ZavModelException(std::string("TVKDataModel - ") + builderName + " - error during initialization", e);
    }
}

void CTVKDataModel::InitMeasChain() { RunChainBuilder("InitMeasChain", &CTVKDataModel::BuildMeasChain); }
void CTVKDataModel::InitEvalChain() { RunChainBuilder("InitEvalChain", &CTVKDataModel::BuildEvalChain); }
void CTVKDataModel::InitProcChain() { RunChainBuilder("InitProcChain", &CTVKDataModel::BuildProcChain); }
void CTVKDataModel::InitCalibChain() { RunChainBuilder("InitCalibChain", &CTVKDataModel::BuildCalibChain); }

std::string CTVKDataModel::WhyMeasurementModeCannotStart(int32_t mode)
{
    if (mode != CAutoCalibrationModule::kAutoCalibrationMode || m_autoCalibration == nullptr)
        return "";
    try {
        return m_autoCalibration->WhyItCannotStart();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
}

void CTVKDataModel::BuildMeasChain(CTVKChainBuilder& builder)
{
    builder.PrepareCollections();
    builder.CreateEventBuffers();
    CDataVectorBuffer* brx = builder.CreateDeviceBuffer<CTVKBrxData>("BRX01", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* vnx1 = builder.CreateDeviceBuffer<CVarnexData>("VNX01", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* vnx2 = builder.CreateDeviceBuffer<CVarnexData>("VNX02", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* gps = builder.CreateDeviceBuffer<CGpsData>("GPS01", CTVKChainBuilder::kGpsRecords);
    CSegment* segment = builder.CreateSegment();
    CDataVectorBuffer* main = builder.CreateStepBuffer(m_mainInfo, CTVKChainBuilder::kStepRecords);

    auto* live = m_chain->Keep(new CTVKKmResampler());
    live->Init(this, main);
    live->SetBrxDataBuffer(brx);
    live->SetVnxDataBuffer(vnx1, 1);
    live->SetVnxDataBuffer(vnx2, 2);
    live->SetGpsDataBuffer(gps);
    live->SetIrcSignals("lnl", "lnr");
    live->SetFrequencyConstant(CTVKChainBuilder::FrequencyConstant());
    live->SetResamplingMap(CTVKChainBuilder::DistanceMap());
    SetLiveResampler(live);

    // The same chain re-processes a stored measurement: ChangeMode swaps this replay in for the live resampler.
    auto* replay = m_chain->Keep(new CTVKKmMeasureLoader());
    replay->Init(this, main);
    replay->SetBrxDataBuffer(brx);
    replay->SetIrcSignals("lnl", "lnr");
    replay->SetFrequencyConstant(CTVKChainBuilder::FrequencyConstant());
    replay->SetResamplingMap(CTVKChainBuilder::DistanceMap());
    replay->SetGuiEventBuffer(m_guiEventBuffer);
    replay->SetEventFactory(m_eventFactory);
    SetMeasureLoader(replay);

    CDataProcessor* processor = builder.CreateProcessor(main);
    CKmModule* masterKm = builder.AddDistanceModules(*processor, GetEventBuffer(), m_guiEventBuffer);
    auto* autoCalibration = m_chain->Keep(new CTVKAutoCalibrationModule());
    autoCalibration->SetSignals("pPowerAlignmentMiddle", "pPowerGaugeLeft", "pPlinthSideLeft", "pPlinthSideRight");
    autoCalibration->SetEventBuffer(GetEventBuffer());
    processor->AddModule(autoCalibration);
    SetAutoCalibration(autoCalibration);

    auto* loader = m_chain->Keep(new CLoader());
    loader->Init(this, main);
    loader->SetFlags(true, true, true);
    loader->SetOpenWithDamagedFiles(true);
    // An open serves events.xml: the operator learns of the GUI's events that only a replay gives back.
    loader->SetTellUnstoredGuiEvents(true);
    loader->SetEventBuffer(GetEventBuffer());
    loader->SetEventFactory(m_eventFactory);

    auto* saver = m_chain->Keep(new CTVKSaver());
    saver->Init(this, main);
    saver->SetEventBuffer(GetEventBuffer());
    saver->SetGuiEventBuffer(m_guiEventBuffer);

    CDomain* domain = builder.NewDomain();
    domain->Init(CTVKChainBuilder::kDistanceDomainName, this, main, live, processor, saver, loader);
    domain->SetResamplingParams(kTrackSignal, kEquidistant, kDistanceUnit, kDistanceStep);
    builder.AddDomain(*segment, *domain);
    builder.AddEventDomains(*segment);

    BuildPointMeasurementChain(builder, *segment, masterKm);
}

void CTVKDataModel::BuildPointMeasurementChain(CTVKChainBuilder& builder, CSegment& segment, CKmModule* masterKm)
{
    CDataVectorBuffer* point =
        builder.CreateStepBuffer(m_pointMeasurementInfo, CTVKChainBuilder::kPointMeasurementRecords);
    SetPointMeasurementEventBuffer(builder.NewEventBuffer(m_pointMeasurementEventsInfo));

    CDevice* card = builder.FindDevice("BRX01");
    CDevice* right = builder.FindDevice("VNX01");
    CDevice* left = builder.FindDevice("VNX02");
    CDevice* gps = builder.FindDevice("GPS01");
    auto* counter = m_chain->Keep(new CTVKCntResampler());
    counter->Init(this, point);
    counter->SetBrxDataBuffer(card->GetBuffer(0));
    counter->SetVnxDataBuffer(right->GetBuffer(0), 1);
    counter->SetVnxDataBuffer(left->GetBuffer(0), 2);
    counter->SetGpsDataBuffer(gps->GetBuffer(0));
    counter->SetTriggerSignals("lnl", "pmlnl", "lnr", "pmlnr", NumericValueName(NumericValue::PointMeasurementTrigger));
    counter->SetRequestVariable("PointMeasurementEvent");
    counter->SetFrequencyConstant(CTVKChainBuilder::FrequencyConstant());
    counter->SetResamplingMap(CTVKChainBuilder::PointMeasurementMap());

    CDataProcessor* processor = builder.CreateProcessor(point);
    builder.AddPointMeasurementModules(*processor, masterKm, m_pointMeasurementEventBuffer, GetEventBuffer());

    auto* saver = m_chain->Keep(new CTVKSaver());
    saver->Init(this, point);

    CDomain* domain = builder.NewDomain();
    domain->Init("PointMeasurement", this, point, counter, processor, saver, nullptr);
    domain->SetResamplingParams("pmln", kEquidistant, "", kPointMeasurementStep);
    domain->SetResampled(false);
    domain->SetListed(false);
    builder.AddDomain(segment, *domain);
    builder.AddEventDomain(segment, "PointMeasurementEvent", m_pointMeasurementEventBuffer, "pmEvent");
}

void CTVKDataModel::BuildEvalChain(CTVKChainBuilder& builder)
{
    builder.PrepareCollections();
    SetEventBuffer(builder.NewEventBuffer(m_eventsInfo));
    SetEvalEventBuffer(builder.NewEventBuffer(m_eventsInfo));
    CSegment* segment = builder.CreateSegment();
    CDataVectorBuffer* main = builder.CreateStepBuffer(m_mainInfo, CTVKChainBuilder::kStepRecords);

    CDataProcessor* processor = builder.CreateProcessor(main);
    auto* km = m_chain->Keep(new CKmModule());
    CTVKChainBuilder::SetKmSignals(*km);
    km->SetEventBuffer(GetEventBuffer());
    processor->AddModule(km);
    auto* eventProcessor = m_chain->Keep(new CEventProcessorModule());
    eventProcessor->Init(GetEventBuffer(), CTVKChainBuilder::kTrackSignal, CTVKChainBuilder::kLocationSignal,
                         NumericValueName(NumericValue::Kilometrage));
    eventProcessor->SetFirstInputBuffer(m_guiEventBuffer);  // never created in this mode: no input
    processor->AddModule(eventProcessor);

    auto* loader = m_chain->Keep(new CLoader());
    loader->Init(this, main);
    // The channel files too: a measurement keeps the card's, the cameras' and the receiver's signals only as
    // their channels' raw values, and the evaluator is to see them as the measurement showed them.
    loader->SetFlags(true, true, true);
    // An evaluator sees every signal whose files are whole, and learns which files are not, and of the GUI's events
    // that only a replay gives back.
    loader->SetOpenWithDamagedFiles(true);
    loader->SetTellUnstoredGuiEvents(true);
    loader->SetEventBuffer(GetEventBuffer());
    loader->SetEventFactory(m_eventFactory);

    auto* saver = m_chain->Keep(new CSaver());
    saver->Init(this, main);
    saver->SetEventBuffer(GetEventBuffer());

    CDomain* domain = builder.NewDomain();
    domain->Init(CTVKChainBuilder::kDistanceDomainName, this, main, nullptr, processor, saver, loader);
    domain->SetResamplingParams(kTrackSignal, kEquidistant, kDistanceUnit, kDistanceStep);
    builder.AddDomain(*segment, *domain);
    builder.AddEventDomain(*segment, "Event", GetEventBuffer(), "events");
}

void CTVKDataModel::BuildProcChain(CTVKChainBuilder& builder)
{
    builder.PrepareCollections();
    builder.CreateEventBuffers();
    // The replay brings the stored card records one step at a time: the two newest are enough.
    CDataVectorBuffer* brx = builder.CreateDeviceBuffer<CTVKBrxData>("BRX01", CTVKChainBuilder::kReplayCardRecords);
    CSegment* segment = builder.CreateSegment();
    CDataVectorBuffer* main = builder.CreateStepBuffer(m_mainInfo, CTVKChainBuilder::kStepRecords);

    auto* replay = m_chain->Keep(new CTVKKmMeasureLoader());
    replay->Init(this, main);
    replay->SetBrxDataBuffer(brx);
    replay->SetIrcSignals("lnl", "lnr");
    // The batch processor names no frequency constant (the resampler then takes 1 Hz).
    replay->SetFrequencyConstant("");
    replay->SetResamplingMap(CTVKChainBuilder::DistanceMap());
    replay->SetGuiEventBuffer(m_guiEventBuffer);
    replay->SetEventFactory(m_eventFactory);
    SetMeasureLoader(replay);

    CDataProcessor* processor = builder.CreateProcessor(main);
    builder.AddDistanceModules(*processor, GetEventBuffer(), m_guiEventBuffer);

    auto* saver = m_chain->Keep(new CSaver());
    saver->Init(this, main);
    saver->SetEventBuffer(GetEventBuffer());

    CDomain* domain = builder.NewDomain();
    domain->Init(CTVKChainBuilder::kDistanceDomainName, this, main, replay, processor, saver, nullptr);
    domain->SetResamplingParams(kTrackSignal, kEquidistant, kDistanceUnit, kDistanceStep);
    builder.AddDomain(*segment, *domain);
    builder.AddEventDomains(*segment);
}

void CTVKDataModel::BuildCalibChain(CTVKChainBuilder& builder)
{
    builder.PrepareCollections();
    builder.CreateEventBuffers();
    CDataVectorBuffer* brx = builder.CreateDeviceBuffer<CTVKBrxData>("BRX01", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* vnx1 = builder.CreateDeviceBuffer<CVarnexData>("VNX01", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* vnx2 = builder.CreateDeviceBuffer<CVarnexData>("VNX02", CTVKChainBuilder::kDeviceRecords);
    CDataVectorBuffer* gps = builder.CreateDeviceBuffer<CGpsData>("GPS01", CTVKChainBuilder::kGpsRecords);
    CSegment* segment = builder.CreateSegment();
    CDataVectorBuffer* main = builder.CreateStepBuffer(m_mainInfo, CTVKChainBuilder::kStepRecords);

    auto* timeResampler = m_chain->Keep(new CTVKTmResampler());
    timeResampler->Init(this, main);
    timeResampler->SetBrxDataBuffer(brx);
    timeResampler->SetVnxDataBuffer(vnx1, 1);
    timeResampler->SetVnxDataBuffer(vnx2, 2);
    timeResampler->SetGpsDataBuffer(gps);
    timeResampler->SetIrcSignals("lnl", "lnr");
    timeResampler->SetFrequencyConstant(CTVKChainBuilder::FrequencyConstant());
    timeResampler->SetResamplingMap(CTVKChainBuilder::DistanceMap());
    SetLiveResampler(timeResampler);

    CDataProcessor* processor = builder.CreateProcessor(main);
    auto* calibration = m_chain->Keep(new CCalibrationModule());
    calibration->SetParams(kCalibrationWindowSamples, kCalibrationBackup);
    processor->AddModule(calibration);

    CDomain* domain = builder.NewDomain();
    domain->Init(CTVKChainBuilder::kDistanceDomainName, this, main, timeResampler, processor, nullptr, nullptr);
    domain->SetResamplingParams(kTrackSignal, kEquidistant, kDistanceUnit, kDistanceStep);
    builder.AddDomain(*segment, *domain);
}
