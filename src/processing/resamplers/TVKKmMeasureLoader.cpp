#include "TVKKmMeasureLoader.h"

#include "core/DataVector.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/SystemStateCode.h"
#include "core/ZavException.h"
#include "model/DataModel.h"
#include "storage/TVKLoader.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>

namespace {

const int32_t kRuntimeVariable = 3;
const int kProgressEveryRecords = 100;

}  // namespace

CTVKKmMeasureLoader::CTVKKmMeasureLoader(CClock& clock) : CTVKKmResampler(clock) {}

CTVKKmMeasureLoader::~CTVKKmMeasureLoader()
{
    CloseLoader();
}

void CTVKKmMeasureLoader::SetEventFactory(CEventFactory* factory)
{
    if (factory == nullptr)
        throw ZavLoaderException("Loader - EventFactory - incorrect ");
    m_eventFactory = factory;
}

void CTVKKmMeasureLoader::Start()
{
    CTVKKmResampler::Start();
    OpenLoader();
}

void CTVKKmMeasureLoader::Stop()
{
    CTVKKmResampler::Stop();
    if (m_loader != nullptr)
        m_loader->Stop();
}

void CTVKKmMeasureLoader::CloseLoader()
{
    delete m_loader;
    m_loader = nullptr;
}

void CTVKKmMeasureLoader::OpenLoader()
{
    CloseLoader();
    const std::string path = GetDataModel()->GetMeasurementPath();
    m_loader = new CTVKLoader();
    m_loader->Init(GetDataModel(), GetOutputBuffer());
    m_loader->SetDomain(GetDomain());
    // A chain without GUI event buffer replays without the GUI's events instead of refusing to start.
    if (m_guiEventBuffer != nullptr)
        m_loader->SetGuiEventBuffer(m_guiEventBuffer);
    m_loader->SetEventFactory(m_eventFactory);
    m_loader->SetDataDir(path);
    m_loader->SetFlags(true, false, true);
    m_loader->Start();
    m_recordCount = std::max(1, m_loader->GetRecordCount());
}

void CTVKKmMeasureLoader::InitDataVectorData()
{
    ClearAggregates();
    std::vector<long>& marks = MarkIndices();
    marks.clear();
    marks.reserve(GetResamplingMap().size());
    CDataVectorBufferState* state = GetOutputState();
    for (const auto& row : GetResamplingMap())
        marks.push_back(state != nullptr ? state->IndexOf(row.second.second) : -1);
}

bool CTVKKmMeasureLoader::SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First,
                                       int& vnx2Last)
{
    (void)first;
    (void)last;
    (void)vnx1First;
    (void)vnx1Last;
    (void)vnx2First;
    (void)vnx2Last;
    return true;
}

bool CTVKKmMeasureLoader::ProcessResampling()
{
    bool result = false;
    try {
        StampNow(kCallStart);
        m_pending = 1;
        result = DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
    } catch (const Poco::Exception& e) {
        LogAt(Poco::Message::PRIO_NOTICE,
              [&] { return Poco::format("CTVKKmMeasureLoader::Process->Error :%s", e.displayText()); });
    }
    return result;
}

void CTVKKmMeasureLoader::TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record)
{
    (void)first;
    (void)last;
    if (source == nullptr)
        return;
    if (m_loader == nullptr)
        throw ZavLoaderException("CTVKKmMeasureLoader::TransferChannels - no stored measurement is open!");
    try {
        m_loader->LoadNextInto(&record);
    } catch (const ZavLoaderNoDataWarning&) {
        GetDataModel()->ChangeState(SystemState::RecalculateStop);
        // The record under construction never becomes visible: its reservation is withdrawn, so the commit
        // that follows fails. Every stored record stays in the buffer for the chain and the saver.
        CDataVectorBuffer* output = GetOutputBuffer();
        if (output != nullptr)
            output->Cancel(record.GetAbsIndex());
        return;
    }
    double start = 0.0;
    int64_t index = -1;
    GetDomainIndex(GetDomainStart(), start, index);
    SetTrackPosition(GetDomainStart(), index, start);
    m_valueAtCompletion = GetDomainStart();
    PublishProgress(record.GetAbsIndex());
}

void CTVKKmMeasureLoader::PublishProgress(int recordIndex)
{
    if (recordIndex % kProgressEveryRecords != 0)
        return;
    OnProgressStep(1);
    const double progress = static_cast<double>(recordIndex) / m_recordCount * 100.0;
    GetDataModel()->SetVariable("ReEvalProgress", progress, "", kRuntimeVariable);
    Poco::Logger& progressLog = Poco::Logger::get("ZavStd");
    if (progressLog.getLevel() >= Poco::Message::PRIO_NOTICE)
        progressLog.notice(Poco::format("#__%s%%", Poco::NumberFormatter::format(progress, 2)));
}
