// Construction, reset and initialisation of the trolley's data model: the steps that every run mode takes
// before its processing chain is built.

#include "TVKDataModel.h"

#include "TVKChainBuilder.h"
#include "TVKChainStore.h"
#include "TVKNumericValues.h"

#include "model/Channel.h"
#include "model/Device.h"
#include "model/Distance.h"
#include "model/NumericValue.h"
#include "model/EventFactory.h"
#include "model/Signal.h"
#include "model/Variable.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

namespace {

const char* const kSystemName = "TVK";
const char* const kSystemIdentification = "TVK01";

}  // namespace

CTVKDataModel::CTVKDataModel()
    : m_waitingEvents(CTVKChainBuilder::kEventRecords), m_eventRingRecords(CTVKChainBuilder::kEventRecords)
{
    Variables.SetReadAsNumber(TVKNumberKindOf);
    // Called directly: the object is not yet complete enough for a virtual call to mean anything else.
    CTVKDataModel::Reset();
}

CTVKDataModel::~CTVKDataModel()
{
    ReleaseChain();
    ReleaseInitObjects();
    m_pointMeasurementEventsInfo.Clear();
    m_guiEventInfo.Clear();
    m_fileEventInfo.Clear();
    m_eventsInfo.Clear();
    m_pointMeasurementInfo.Clear();
    m_mainInfo.Clear();
}

void CTVKDataModel::ReleaseChain()
{
    // The collections only list the chain's segment and domains; the store frees them with the rest.
    Segments.Clear();
    Domains.Clear();
    m_autoCalibration = nullptr;
    m_chain.reset();
}

void CTVKDataModel::ReleaseInitObjects()
{
    // The model lives as long as the process; releasing what Init built keeps a leak checker quiet and lets
    // tests make one model after another. The collections never own their items, so the model frees them.
    CTVKDataModel::Reset();
    for (int i = 0; i < Signals.count; ++i)
        delete Signals.items[i];
    Signals.Clear();
    for (int i = 0; i < Channels.count; ++i)
        delete Channels.items[i];
    Channels.Clear();
    for (int i = 0; i < Devices.count; ++i)
        delete Devices.items[i];
    Devices.Clear();
    m_deviceLayouts.clear();
    m_rawHandlers.clear();
}

void CTVKDataModel::Reset()
{
    // The base reset is not run: it would drop the limit table and the other objects of the base.
    delete GetEventBuffer();
    SetEventBuffer(nullptr);
    for (CDataVectorBuffer** buffer :
         {&m_fileEventBuffer, &m_guiEventBuffer, &m_evalEventBuffer, &m_pointMeasurementEventBuffer}) {
        delete *buffer;
        *buffer = nullptr;
    }
    SystemName = kSystemName;
    SystemIdentification = kSystemIdentification;
    m_liveResampler = nullptr;
    m_measureLoader = nullptr;
    m_autoCalibration = nullptr;
    delete m_eventFactory;
    m_eventFactory = nullptr;
}

void CTVKDataModel::Init()
{
    CDataModel::Init();
    PrepareInit();
    InitMeasure();
    switch (GetRunMode()) {
    case MEAS:
        InitMeasChain();
        break;
    case EVAL:
        InitEvalChain();
        break;
    case PROC:
        InitProcChain();
        break;
    case CALIB:
        InitCalibChain();
        break;
    default:
        break;
    }
    // The segments are there now; their calibrations are those of a configuration not loaded yet.
    PublishSegmentCalibrations();
}

std::unique_ptr<CDataModel> CTVKDataModel::CreateBlank() const
{
    return std::make_unique<CTVKDataModel>();
}

void CTVKDataModel::InitSoftwareVersion()
{
    SetSoftwareVersion(&Configuration.MeasSW);
}

void CTVKDataModel::InitDefaultVariables()
{
    CDataModel::InitDefaultVariables();
    SetVariable("MeasurementNotes", std::string(), "", kVariableRuntime);
    SetVariable("EventFile", std::string(), "", kVariableRuntime);
    SetVariable("GPSQuality", 0.0, "", kVariableRuntime);
    SetVariable(NumericValueName(NumericValue::BackTracking), 0.0, "", kVariableRuntime);
    SetVariable("SpeedWarning", 0.0, "", kVariableRuntime);
    SetVariable("LastStopKm", 0.0, "m", kVariableRuntime);
    SetVariable("LastMeasurementPath", std::string(), "", kVariableRuntime);
    SetVariable(NumericValueName(NumericValue::PointMeasurementTrigger), std::string("0"), "", kVariableRuntime);
    SetVariable("PointMeasurementEvent", std::string(), "", kVariableRuntime);
    ResetManualDomainStep();
}

void CTVKDataModel::InitDistance()
{
    GetDistanceKeeper().Init(this, CTVKChainBuilder::kDistanceDomainName, CTVKChainBuilder::kTrackSignal,
                             CTVKChainBuilder::kLocationSignal, NumericValueName(NumericValue::StartKm),
                             NumericValueName(NumericValue::Kilometrage));
}
