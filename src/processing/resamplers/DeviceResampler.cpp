#include "DeviceResampler.h"

#include "processing/CreateAggregate.h"
#include "processing/Domain.h"

#include "core/DataTypeInfo.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/CalibrationType.h"
#include "model/DataModel.h"
#include "model/ZAVNotification.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

std::string Fixed2(double value)
{
    return Poco::NumberFormatter::format(value, 2);
}

template <typename T>
std::string Int(T value)
{
    return std::to_string(value);
}

// The signal of an output handler, null for a handler that belongs to no signal.
CSignal* SignalOf(CDataHandler* handler)
{
    auto* signalHandler = dynamic_cast<CSignalDataHandler*>(handler);
    return signalHandler != nullptr ? signalHandler->GetSignal() : nullptr;
}

}  // namespace

CDeviceResampler::CDeviceResampler(std::string className, std::string aggregationName)
    : m_className(std::move(className)), m_aggregationName(std::move(aggregationName))
{
}

CDeviceResampler::~CDeviceResampler() = default;

int64_t CDeviceResampler::NowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CDeviceResampler::LogAt(int priority, const std::function<std::string()>& text)
{
    Poco::Logger& logger = GetLogger();
    if (logger.getLevel() < priority)
        return;
    logger.log(Poco::Message(logger.name(), text(), static_cast<Poco::Message::Priority>(priority)));
}

// Set-up -------------------------------------------------------------------------------------------------

CDataVectorBufferState* CDeviceResampler::Init(CDataModel* dataModel, CDataVectorBuffer* output)
{
    CDataVectorBufferState* state = CResampler::Init(dataModel, output);
    m_firstSample = -1;
    m_lastSample = -1;
    m_cursor = -1;
    return state;
}

void CDeviceResampler::SetBrxDataBuffer(CDataVectorBuffer* buffer)
{
    if (buffer == nullptr)
        throw ZavLogicException(m_className + "::SetBrxDataBuffer - invalid BRX data buffer", 0);
    m_brx = buffer;
    m_brxInfo = buffer->GetInfo();
}

void CDeviceResampler::SetVnxDataBuffer(CDataVectorBuffer* buffer, int camera)
{
    if (buffer == nullptr || (camera != 1 && camera != 2))
        throw ZavLogicException(m_className + "::SetVnxDataBuffer - invalid VNX data buffer", 0);
    (camera == 1 ? m_vnx1 : m_vnx2) = buffer;
    (camera == 1 ? m_vnx1Info : m_vnx2Info) = buffer->GetInfo();
}

void CDeviceResampler::SetGpsDataBuffer(CDataVectorBuffer* buffer)
{
    if (buffer == nullptr)
        throw ZavLogicException(m_className + "::SetGpsDataBuffer - invalid GPS data buffer", 0);
    m_gps = buffer;
    m_gpsInfo = buffer->GetInfo();
}

void CDeviceResampler::SetGuiDataBuffer(CDataVectorBuffer* buffer)
{
    if (buffer == nullptr)
        throw ZavLogicException(m_className + "::SetGuiDataBuffer - invalid GUI data buffer", 0);
    m_gui = buffer;
    m_guiInfo = buffer->GetInfo();
}

CDataVectorBuffer* CDeviceResampler::GetDataBuffer(const std::string& deviceName) const
{
    if (deviceName == "BRX01")
        return m_brx;
    if (deviceName == "VNX01")
        return m_vnx1;
    if (deviceName == "VNX02")
        return m_vnx2;
    if (deviceName == "GPS01")
        return m_gps;
    return nullptr;
}

void CDeviceResampler::SetIrcSignalPairs(const std::string& leftSource, const std::string& leftOutput,
                                         const std::string& rightSource, const std::string& rightOutput)
{
    m_leftSourceName = leftSource;
    m_leftOutputName = leftOutput;
    m_rightSourceName = rightSource;
    m_rightOutputName = rightOutput;
}

void CDeviceResampler::SetResamplingMap(const ResamplingSignalMap& map)
{
    if (&map != &m_map)
        m_map = map;
}

// Life cycle ---------------------------------------------------------------------------------------------

void CDeviceResampler::Start()
{
    m_startTimeUs = NowUs();
    m_started = true;
    m_valueAtCompletion = 0.0;
    m_previousValue = 0.0;
    m_created = 0;
    m_missed = 0;
    m_pending = 0;
    m_firstSample = -1;
    m_lastSample = -1;
    m_cursor = -1;
    m_paused = false;
    m_commands.Clear();
    m_commandsTaken = 0;
    m_newestExamined = -1;
    m_notedTaken[0] = m_notedTaken[1] = 0;
    m_dataThreadTaken[0] = m_dataThreadTaken[1] = 0;
    m_gap.Reset();
    m_laterSampleStretch.Close();
    m_frequency = 1.0;
    if (!m_frequencyName.empty())
        m_frequency = GetDataModel()->GetVariableDouble(m_frequencyName);
    StartRun();
    CalibInit();
    InitDataVectorData();
    ResetDomain();
    InitDebugSignal();
    PublishVariables();
}

void CDeviceResampler::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    TellLaterSampleStretch();
    const int64_t elapsedUs = NowUs() - m_startTimeUs;
    const double rate = elapsedUs > 0 ? static_cast<double>(m_created) / static_cast<double>(elapsedUs) * 1000000.0 : 0.0;
    LogAt(Poco::Message::PRIO_NOTICE, [&] {
        return Poco::format("%s : Domains : %s (Missed %s), Time : %s ms, Domain/s : %s /s, Track : %s m", m_className,
                            Int(m_created), Int(m_missed), Int(elapsedUs / 1000), TextFormat::FormatDouble(rate),
                            TextFormat::FormatDouble(m_valueAtCompletion));
    });
    if (m_brx != nullptr)
        LogAt(Poco::Message::PRIO_NOTICE, [&] {
            return Poco::format("%s : BrxDataBuffer (%s, %s) - %s", m_className, Int(m_brx->GetFirst()),
                                Int(m_brx->GetLast()), Int(m_cursor));
        });
}

bool CDeviceResampler::Process()
{
    if (m_pending >= 1)
        return CreatePendingDomain();
    return ProcessResampling();
}

bool CDeviceResampler::CreatePendingDomain()
{
    // A data thread that has fallen a whole card ring behind (a busy machine) can find the sample of a
    // jumped-over domain gone before the domain's turn: the record is then made of the nearest samples the ring
    // still holds (TransferHeldSamples), while the next domain keeps starting at the sample that opened it.
    return DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
}

bool CDeviceResampler::HasLeftTheRing(int first) const
{
    return ReadsTheCardRing() && m_brx != nullptr && first >= 0 && first < m_brx->GetFirst();
}

int CDeviceResampler::NearestHeldStart(int last) const
{
    // The card gives its oldest sample to the next one it delivers, then the one after it, and so on: a range
    // that starts at the oldest sample held is lost to the card's very next delivery. It starts a few deliveries
    // later instead, a few samples along the track (at most half of a small ring). A range whose own samples are
    // held only within that margin keeps its last one.
    const int oldest = m_brx->GetFirst();
    const int margin = std::min(kCardDeliveryMarginSamples, m_brx->GetCount() / 2);
    const int clear = std::max(oldest, std::min(m_brx->GetLast(), oldest + margin));
    return last >= oldest ? std::min(clear, last) : clear;
}

bool CDeviceResampler::MoveRangeOntoHeldSamples(int& first, int& last)
{
    if (!HasLeftTheRing(first))
        return false;
    const int start = NearestHeldStart(last);
    // The range's samples that the record leaves out are lost to the run, gone from the ring or not yet.
    TellLostRecords(*m_brx, first, std::min(last, start - 1));
    first = start;
    last = std::max(last, start);
    return true;
}

bool CDeviceResampler::IsBehind() const
{
    return m_pending > 0 || (m_brx != nullptr && NewestCardSampleOfRun() > m_cursor);
}

int CDeviceResampler::NewestCardSampleOfRun() const
{
    if (m_brx == nullptr)
        return -1;
    const CDataModel* model = GetDataModel();
    if (model == nullptr)
        return m_brx->GetLast();
    // Read under the lock under which commands are noted: the stop read after it is one whose sample it covers.
    const int cardNewest = model->CardSamplePositions().NewestOf(*m_brx);
    return model->CommandSamples().NewestOfRun(cardNewest);
}

void CDeviceResampler::Pause()
{
    TakeFromTheDataThread(SystemState::Pause);
}

void CDeviceResampler::Resume()
{
    TakeFromTheDataThread(SystemState::Resume);
}

namespace {

int KindIndex(SystemState command)
{
    return command == SystemState::Pause ? 0 : 1;
}

}  // namespace

void CDeviceResampler::TakeFromTheDataThread(SystemState command)
{
    TakeAcceptedCommands();
    const int kind = KindIndex(command);
    if (++m_dataThreadTaken[kind] <= m_notedTaken[kind])
        return;
    CCommandSchedule::Entry unnoted;
    unnoted.command = command;
    Schedule(unnoted);
}

void CDeviceResampler::TakeAcceptedCommands()
{
    const CDataModel* model = GetDataModel();
    if (model == nullptr || !PausesAtTheCommandSamples() || model->CommandSamples().Count() <= m_commandsTaken)
        return;
    for (const CCommandSchedule::Entry& command : model->CommandSamples().Since(m_commandsTaken)) {
        ++m_commandsTaken;
        if (command.command != SystemState::Pause && command.command != SystemState::Resume)
            continue;
        ++m_notedTaken[KindIndex(command.command)];
        Schedule(command);
    }
}

void CDeviceResampler::Schedule(const CCommandSchedule::Entry& command)
{
    if (!m_commands.Take(command, m_cursor + 1))
        return;
    // A sample the card gave away unread is not examined: a command among such samples takes effect in time.
    if (command.sample >= 0 && command.sample <= m_newestExamined)
        TellLateCommand(command);
    Apply(command, m_cursor + 1);
}

void CDeviceResampler::TellLateCommand(const CCommandSchedule::Entry& command)
{
    // Not expected: a command is noted before the card's sample it names is read. Where it happens anyway, the
    // samples in between were examined as if the command had not come, and the operator learns it.
    const std::string text = Poco::format(
        "The %s accepted at card sample %d took effect at card sample %d: the track of the %d card samples between "
        "them is measured as before the %s.",
        Poco::toLower(SystemStateToText(command.command)), command.sample, m_newestExamined + 1,
        m_newestExamined + 1 - command.sample, Poco::toLower(SystemStateToText(command.command)));
    LogAt(Poco::Message::PRIO_WARNING, [&] { return Poco::format("C%s::Pause/Resume - %s", m_className, text); });
    if (CDataModel* model = GetDataModel())
        model->AddNotification(text, kNotificationWarning, "", "");
}

void CDeviceResampler::Apply(const CCommandSchedule::Entry& command, int reachedAt)
{
    if (command.command == SystemState::Pause)
        ApplyPause(command, reachedAt);
    else
        ApplyResume(command, reachedAt);
}

void CDeviceResampler::ReachCommandsAt(int sample)
{
    m_commands.ReachSample(sample, [this, sample](const CCommandSchedule::Entry& command) { Apply(command, sample); });
}

// The card-sample loop ---------------------------------------------------------------------------------

bool CDeviceResampler::ProcessResampling()
{
    bool result = false;
    try {
        StampNow(kCallStart);
        UpdateBufferCursors();
        const int oldest = m_brx != nullptr ? m_brx->GetFirst() : -1;
        const int newest = NewestCardSampleOfRun();
        TakeAcceptedCommands();
        for (int sample = m_cursor + 1; sample <= newest; ++sample) {
            ReachCommandsAt(sample);
            m_cursor = sample;
            if (!AcceptSample(sample))
                continue;
            const double value = SampleDomainValue(sample);
            NoteSampleExamined(sample, value);
            double start = 0.0;
            int64_t index = -1;
            GetDomainIndex(value, start, index);
            if (value != m_previousValue)
                LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                    return Poco::format("TM:DomainValue : %s m, %s m, %s, %s", Fixed2(value), Fixed2(start), Int(index),
                                        Int(sample));
                });
            SetTrackPosition(value, index, start);
            m_previousValue = value;
            if (m_paused && !CompletesWhilePaused())
                continue;
            const int completed = CheckDomain(value);
            if (completed <= 0)
                continue;

            m_valueAtCompletion = value;
            TakeCompletedSamples(sample, oldest, completed, value);
            StampNow(kDomainStart);
            result = DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
            m_firstSample = sample;
            break;
        }
        StampNow(kCallEnd);
        if (m_stamps[kCallEnd] - m_stamps[kCallStart] >= 20000)
            LogAt(Poco::Message::PRIO_DEBUG, [&] { return TimingLine(); });
    } catch (const Poco::Exception& e) {
        LogAt(Poco::Message::PRIO_ERROR,
              [&] { return Poco::format("C%s::Process->Error :%s", m_className, e.displayText()); });
    }
    return result;
}

void CDeviceResampler::TakeCompletedSamples(int sample, int oldest, int completed, double value)
{
    m_lastSample = std::max(sample - 1, oldest);
    m_pending = completed;
    if (completed == 1)
        AlignFirstSample();
    if (completed > 1) {
        m_firstSample = sample;
        m_lastSample = sample;
        LogAt(Poco::Message::PRIO_INFORMATION, [&] {
            return Poco::format("Domains missing : <%s, %s) -> %s - %d", Fixed2(m_domainStart), Fixed2(m_domainEnd),
                                TextFormat::FormatDouble(value), completed);
        });
    }
}

void CDeviceResampler::AlignFirstSample()
{
    const int window = AlignmentWindow();
    if (m_firstSample >= m_lastSample - window)
        return;
    LogAt(Poco::Message::PRIO_DEBUG, [&] {
        return Poco::format("Domain - Aligment BRX data (%s -> (%s - %s))", Int(m_firstSample),
                            Int(m_lastSample - window), Int(m_lastSample));
    });
    m_firstSample = m_lastSample - window;
}

std::string CDeviceResampler::TimingLine() const
{
    const auto ms = [this](Stamp from, Stamp to) { return Int((m_stamps[to] - m_stamps[from]) / 1000); };
    return Poco::format("%s%s",
                        Poco::format("T:%s ms, D:%s ms, BRX:%s ms, Sync:%s ms, VNX:%s ms, ", ms(kCallStart, kCallEnd),
                                     ms(kDomainStart, kCallEnd), ms(kBrxStart, kBrxEnd), ms(kBrxEnd, kSyncEnd),
                                     ms(kSyncEnd, kVnxEnd)),
                        Poco::format("GPS: %s ms, Calib:%s ms", ms(kVnxEnd, kGpsEnd), ms(kGpsEnd, kCalibEnd)));
}

bool CDeviceResampler::DomainCreate(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark)
{
    LogAt(Poco::Message::PRIO_DEBUG, [&] {
        const int next = buffer != nullptr ? buffer->GetLast() + 1 : 0;
        return Poco::format("Domain '%s' %s:<%s, %s) - %s", GetDomainName(), Int(next), Fixed2(m_domainStart),
                            Fixed2(m_domainEnd),
                            Poco::format("Buffer <%s, %s> (%s)", Int(first), Int(last), Int(m_cursor)));
    });
    TransferProcess(buffer, first, last, kind, mark);
    NextDomain();
    OnDomainCreated();
    --m_pending;
    ++m_created;
    if (m_pending > 0)
        ++m_missed;
    if (m_created % 100 == 0)
        LogAt(Poco::Message::PRIO_NOTICE, [&] {
            return Poco::format("%s m - Domains '%s': %s, Missed: %s", Fixed2(m_valueAtCompletion), GetDomainName(),
                                Int(m_created), Int(m_missed));
        });
    return true;
}

bool CDeviceResampler::UpdateBufferCursors()
{
    const int oldest = m_brx != nullptr ? m_brx->GetFirst() : -1;
    // Card samples that left the ring before this resampler examined them, or before the step they belong to
    // was made, are lost to the run. A step takes at most the alignment window's samples before its end: older ones
    // are not needed. The card empties its ring as the run starts measuring: a first call that finds the ring's
    // oldest past index 0 (a data thread held at the run's start) lost the run's first samples, as any others.
    if (m_brx != nullptr && (m_cursor >= 0 || ReadsTheCardRing())) {
        const int stepStart = std::max(m_firstSample, m_cursor - AlignmentWindow());
        ReportLostRecords(*m_brx, std::min(stepStart, m_cursor + 1), oldest - 1);
        if (oldest - 1 > m_cursor)
            NoteSamplesSkipped();
    }
    MoveCursorsIntoTheRing(oldest);
    return true;
}

void CDeviceResampler::MoveCursorsIntoTheRing(int oldest)
{
    m_firstSample = std::max(m_firstSample, oldest);
    m_cursor = std::max(m_cursor, oldest - 1);
}

void CDeviceResampler::ReportLostRecords(const CDataVectorBuffer& ring, int first, int last)
{
    // Only the records below the ring's oldest are lost; the others are still there to be read again.
    TellLostRecords(ring, first, std::min(last, ring.GetFirst() - 1));
}

void CDeviceResampler::OnRecordMade(bool ownSamples, int first, int last)
{
    (void)first;
    (void)last;
    if (!ownSamples) {
        m_laterSampleStretch.Add(m_domainStart, m_domainEnd);
        return;
    }
    TellLaterSampleStretch();
}

std::string CDeviceResampler::DomainValueText(double value) const
{
    const std::string unit = GetUnit();
    return unit.empty() ? Fixed2(value) : Fixed2(value) + " " + unit;
}

std::string CDeviceResampler::StretchText(const CLaterSampleStretch::Stretch& stretch) const
{
    const std::string steps = stretch.steps == 1 ? std::string("1 step") : Int(stretch.steps) + " steps";
    return Poco::format("from %s to %s (%s)", DomainValueText(stretch.from), DomainValueText(stretch.to), steps);
}

void CDeviceResampler::TellLaterSampleStretch()
{
    if (!m_laterSampleStretch.IsOpen())
        return;
    const std::string where = StretchText(m_laterSampleStretch.Close());
    const std::string detail = Poco::format("%s - the steps %s hold the card samples nearest after them: the card "
                                            "gave their own samples to newer ones before they were read",
                                            m_className, where);
    LogAt(Poco::Message::PRIO_WARNING, [&] { return detail; });
    GetDataModel()->AddNotification(
        Poco::format("The steps %s hold the values of card samples taken after them: their own samples were lost.",
                     where),
        kNotificationWarning, "", detail);
}

void CDeviceResampler::TellLostRecords(const CDataVectorBuffer& ring, int first, int last)
{
    const int lostFirst = std::max(first, 0);
    if (last < lostFirst)
        return;
    GetDataModel()->LostDeviceRecords().Report(*GetDataModel(), m_className, DeviceOf(ring), lostFirst, last);
}

std::string CDeviceResampler::DeviceOf(const CDataVectorBuffer& ring) const
{
    if (&ring == m_brx)
        return "BRX01";
    if (&ring == m_vnx1)
        return "VNX01";
    if (&ring == m_vnx2)
        return "VNX02";
    if (&ring == m_gps)
        return "GPS01";
    return "a device";
}

// Domains ----------------------------------------------------------------------------------------------

void CDeviceResampler::ResetDomain()
{
    m_domainStart = 0.0;
    m_domainEnd = GetStep();
}

void CDeviceResampler::NextDomain()
{
    m_domainStart = m_domainEnd;
    m_domainEnd = m_domainEnd + GetStep();
}

int8_t CDeviceResampler::CheckDomain(double value) const
{
    if (value < m_domainStart)
        return -1;
    if (value < m_domainEnd || !(GetStep() > 0.0))
        return 0;
    // A jump of 128 domains or more is counted as 127: the rest are completed by the samples that follow,
    // where a count that wrapped to a negative number would complete none.
    const double completed = 1.0 + std::trunc((value - m_domainEnd) / GetStep());
    return static_cast<int8_t>(std::min(completed, static_cast<double>(kMostDomainsAtOnce)));
}

void CDeviceResampler::GetDomainIndex(double value, double& start, int64_t& index) const
{
    start = 0.0;
    index = -1;
    if (value >= 0.0 && GetStep() > 0.0) {
        index = DataTypeInfo::TruncateToInt64(value / GetStep());
        start = static_cast<double>(index) * GetStep();
    }
}

// The plan ---------------------------------------------------------------------------------------------

void CDeviceResampler::ClearAggregates()
{
    m_aggregates.clear();
    m_sourceHandlers.clear();
    m_outputHandlers.clear();
    m_sourceBuffers.clear();
    m_markIndices.clear();
    m_aggregates.shrink_to_fit();
}

void CDeviceResampler::ResetAggregates()
{
    for (auto& aggregate : m_aggregates)
        aggregate->Reset();
}

void CDeviceResampler::InitDataVectorData()
{
    ClearAggregates();
    m_aggregates.reserve(m_map.size());
    m_sourceHandlers.reserve(m_map.size());
    m_outputHandlers.reserve(m_map.size());
    m_sourceBuffers.reserve(m_map.size());
    m_markIndices.reserve(m_map.size());
    CDataVectorInfo* outputInfo = GetOutputInfo();
    for (const auto& row : m_map) {
        const std::string& output = row.first;
        const std::string& device = row.second.first;
        const std::string& source = row.second.second;
        CDataVectorBuffer* sourceBuffer = GetDataBuffer(device);
        if (sourceBuffer == nullptr)
            throw ZavLogicException(Poco::format("%s - '%s:%s' - invalid buffer handler", m_className, device, source),
                                    1);
        CDataHandler* sourceHandler =
            sourceBuffer->GetInfo() != nullptr ? sourceBuffer->GetInfo()->FindBySymbol(source) : nullptr;
        CDataHandler* outputHandler = outputInfo != nullptr ? outputInfo->FindBySymbol(output) : nullptr;
        CSignal* signal = SignalOf(outputHandler);
        // A row without source, without an output signal in the record, or of value type NONE has nothing to
        // aggregate; neither has a kind that does not serve the channel's type.
        if (sourceHandler == nullptr || signal == nullptr || outputHandler->GetValueType() == VALUE_NONE)
            continue;
        std::unique_ptr<CAggregateBase> aggregate = CreateAggregate(signal->GetAggregation(), outputHandler->GetRawType());
        if (!aggregate)
            continue;
        ConfigureAggregate(*aggregate, signal->GetAggregation());
        m_aggregates.push_back(std::move(aggregate));
        m_sourceHandlers.push_back(sourceHandler);
        m_outputHandlers.push_back(outputHandler);
        m_sourceBuffers.push_back(sourceBuffer);
        m_markIndices.push_back(GetOutputState() != nullptr ? GetOutputState()->IndexOf(output) : -1);
    }
    m_brxSyncHandler = m_brxInfo != nullptr ? m_brxInfo->FindByChannelName("lnr") : nullptr;
    m_vnx1SyncHandler = m_vnx1Info != nullptr ? m_vnx1Info->FindBySymbol("index") : nullptr;
    m_vnx2SyncHandler = m_vnx2Info != nullptr ? m_vnx2Info->FindBySymbol("index") : nullptr;
    if (m_brxSyncHandler == nullptr || m_vnx1SyncHandler == nullptr || m_vnx2SyncHandler == nullptr)
        throw ZavLogicException("DataVectorData::Init - invalid handler!", 1);
}

void CDeviceResampler::TransferChannels(CDataVectorBuffer* source, int first, int last, CDataVector& record)
{
    if (source == nullptr)
        return;
    // The device thread writes its ring meanwhile: the records are aggregated from a copy taken while each was
    // held, never from slots it may be filling with newer samples.
    // A range the ring no longer holds whole leaves an empty copy, which the aggregates refuse naming the range.
    CRingRangeCopy& copy = m_rangeCopies[source];
    if (!copy.Take(*source, first, last)) {
        ReportLostRecords(*source, first, last);
        if (source == m_brx)
            NoteCardSamplesLeft();
    }
    AggregateChannels(source, copy.Records(), first, last, record);
}

void CDeviceResampler::AggregateChannels(const CDataVectorBuffer* planSource, const CDataVectorBuffer& records,
                                         int first, int last, CDataVector& record)
{
    for (size_t entry = 0; entry < m_aggregates.size(); ++entry) {
        if (m_sourceBuffers[entry] != planSource)
            continue;
        // The text is made only when it is written: this runs for every signal of every record.
        const auto text = [&] {
            return Poco::format("%s::TransferChannels - DataAggregation, Signal = '%s'", m_aggregationName,
                                m_outputHandlers[entry]->GetSymbol());
        };
        LogAt(Poco::Message::PRIO_TRACE, text);
        try {
            m_aggregates[entry]->Aggregate(records, *m_sourceHandlers[entry], false, first, last, record,
                                           *m_outputHandlers[entry], false);
        } catch (const Poco::Exception& e) {
            throw ZavRuntimeException(text(), e);
        }
    }
}

void CDeviceResampler::TransferDevice(const std::string& device, CDataVectorBuffer* source, int first, int last,
                                      CDataVector& record)
{
    TransferDevice(m_aggregationName, device, source, first, last, record);
}

void CDeviceResampler::TransferDevice(const std::string& name, const std::string& device, CDataVectorBuffer* source,
                                      int first, int last, CDataVector& record, const CDataVectorBuffer* copiedRange)
{
    try {
        if (copiedRange != nullptr)
            AggregateChannels(source, *copiedRange, first, last, record);
        else
            TransferChannels(source, first, last, record);
    } catch (const Poco::Exception& e) {
        throw ZavRuntimeException(Poco::format("%s::TransferProcess::%s - DataAggregation - Buffer(%s, %s)", name,
                                               device,
                                               Int(source != nullptr ? source->GetFirst() : -1),
                                               Int(source != nullptr ? source->GetLast() : -1)),
                                  e);
    }
}

bool CDeviceResampler::CommitRecord(CDataVectorBuffer* buffer, bool mark,
                                    const std::function<void(CDataVector&, int)>& fill)
{
    const int index = buffer != nullptr ? buffer->Reserve() : -1;
    CDataVector* record = index >= 0 ? buffer->Get(index) : nullptr;
    if (record == nullptr)
        throw ZavDataProcessException(m_className + "::TransferProcess - buffer exception, invalid data handler");
    if (record->GetData() != nullptr)
        std::memset(record->GetData(), 0, static_cast<size_t>(record->GetSize()));
    try {
        fill(*record, index);
    } catch (...) {
        // A half-filled record must not stay reserved: the buffer's next Append would commit it.
        buffer->Cancel(index);
        throw;
    }
    if (mark)
        MarkSignalsWritten(buffer, index);
    return buffer->Commit(index) >= 0;
}

bool CDeviceResampler::TransferProcess(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark)
{
    const int ownLast = last;
    const bool committed =
        CommitRecord(buffer, mark, [&](CDataVector& record, int index) { FillRecord(record, index, first, last, kind); });
    if (committed && buffer == GetOutputBuffer())
        OnRecordMade(HoldsOwnSamples(first, ownLast), first, last);
    return committed;
}

bool CDeviceResampler::HoldsOwnSamples(int first, int ownLast) const
{
    return first <= ownLast && !m_gap.HidesTheSamplesOf(m_domainEnd);
}

void CDeviceResampler::FillRecord(CDataVector& record, int index, int& first, int& last, int kind)
{
    TransferHeldSamples(record, first, last);
    record.SetTag(kind);
    record.SetAbsIndex(index);
    record.SetKey(m_domainStart);
    RecordHook(record);
    StampNow(kGpsEnd);
    CalibrateRecord(record);
    StampNow(kCalibEnd);
    WriteResamplingSignal(record);
    WriteDebugSignal(record, first, last);
}

void CDeviceResampler::WriteResamplingSignal(CDataVector& record)
{
    if (m_resamplingHandler != nullptr)
        DataTypeInfo::WriteSignalValue(*m_resamplingHandler, record, ResamplingSignalValue(), 0);
}

void CDeviceResampler::TransferHeldSamples(CDataVector& record, int& first, int& last)
{
    // A record is never made without a sample: a domain that no sample of its own reached holds the one after it.
    last = std::max(last, first);
    const int stepFirst = first;
    // A range whose samples the card gave to newer ones before the record's turn (a jumped-over domain made after
    // its crossing sample left, a point measurement's window after a pause) starts on the nearest samples held.
    MoveRangeOntoHeldSamples(first, last);
    for (int attempt = 1;; ++attempt) {
        m_cardSamplesLeft = false;
        try {
            TransferSamples(record, first, last);
            return;
        } catch (const Poco::Exception&) {
            // A data thread that fell a whole card ring behind (a busy machine) finds samples of the record's
            // range given to newer ones while it reads them: they are lost to the run and told as such, and the
            // record is made again from the nearest samples held. Any other failure is the record's own, a
            // camera's while the card's ring goes round included: it keeps its cause.
            if (!m_cardSamplesLeft || !HasLeftTheRing(first))
                throw;
            if (attempt >= kLostRangeAttempts)
                ThrowCardOutrunsTheProcessing(stepFirst, attempt);
            MoveRangeOntoHeldSamples(first, last);
            if (record.GetData() != nullptr)
                std::memset(record.GetData(), 0, static_cast<size_t>(record.GetSize()));
        }
    }
}

void CDeviceResampler::ThrowCardOutrunsTheProcessing(int stepFirst, int attempts) const
{
    const int behind = m_brx->GetLast() - stepFirst;
    throw ZavRuntimeException(Poco::format("%s::TransferProcess - the card outruns the processing: the samples of a "
                                           "step were given to newer ones before they were read, %d times over; the "
                                           "processing is %d samples behind the card (a ring of %d samples)",
                                           m_className, attempts, behind, m_brx->GetCount()));
}

void CDeviceResampler::TransferSamples(CDataVector& record, int first, int last)
{
    StampNow(kBrxStart);
    TransferDevice("BRX01", m_brx, first, last, record);
    StampNow(kBrxEnd);
    // A resampler without cameras spends no time on them.
    m_stamps[kSyncEnd] = m_stamps[kVnxEnd] = m_stamps[kBrxEnd];
    TransferDevices(first, last, record);
}

bool CDeviceResampler::SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First,
                                    int& vnx2Last)
{
    (void)first;
    (void)last;
    // Each camera's newest record is its range.
    vnx1First = vnx1Last = m_vnx1 != nullptr ? m_vnx1->GetLast() : -1;
    vnx2First = vnx2Last = m_vnx2 != nullptr ? m_vnx2->GetLast() : -1;
    return true;
}

void CDeviceResampler::MarkSignalsWritten(CDataVectorBuffer* buffer, int index)
{
    CDataVectorBufferState* state = buffer != nullptr ? buffer->GetState() : nullptr;
    if (state == nullptr)
        return;
    const int oldest = buffer->GetFirst();
    state->SetAllFrom(oldest);
    const auto extend = [&](long entry) {
        if (entry < 0)
            return;
        state->SetRange(static_cast<int>(entry), oldest, index);
    };
    for (long entry : m_markIndices)
        extend(entry);
    extend(m_resamplingStateIndex);
}

// Calibration ------------------------------------------------------------------------------------------

void CDeviceResampler::ClearCalibration()
{
    m_calibrationList.reset();
    m_leftSource = m_leftOutput = m_rightSource = m_rightOutput = nullptr;
    m_leftCalibration = m_rightCalibration = nullptr;
    m_markIndices.clear();
}

void CDeviceResampler::CalibInit()
{
    ClearCalibration();
    CDataVectorInfo* outputInfo = GetOutputInfo();
    const int count = outputInfo != nullptr ? outputInfo->GetCount() : 0;
    m_calibrationList = std::make_unique<CDataVectorInfo>();
    m_calibrationList->Init(count, outputInfo != nullptr ? outputInfo->GetRecordSize() : 0);
    for (int i = 0; i < count; ++i) {
        auto* handler = dynamic_cast<CSignalDataHandler*>(outputInfo->GetAt(i));
        if (handler != nullptr && handler->GetCalibrateFlag() && handler->GetRawType() != RAW_NONE)
            m_calibrationList->Add(handler);
    }

    const std::string prefix = m_className + "::CalibInit - incorrect resampling signal - ";
    m_leftSource = m_brxInfo != nullptr ? m_brxInfo->FindBySymbol(m_leftSourceName) : nullptr;
    m_rightSource = m_brxInfo != nullptr ? m_brxInfo->FindBySymbol(m_rightSourceName) : nullptr;
    if (m_leftSource == nullptr || m_rightSource == nullptr)
        throw ZavLogicException(prefix + "source data");
    m_leftOutput = outputInfo != nullptr ? outputInfo->FindBySymbol(m_leftOutputName) : nullptr;
    m_rightOutput = outputInfo != nullptr ? outputInfo->FindBySymbol(m_rightOutputName) : nullptr;
    if (m_leftOutput == nullptr || m_rightOutput == nullptr)
        throw ZavLogicException(prefix + "data vector data");
    const auto calibrationOf = [](CDataHandler* handler) {
        auto* signalHandler = dynamic_cast<CSignalDataHandler*>(handler);
        return signalHandler != nullptr ? signalHandler->GetCalibration() : nullptr;
    };
    m_leftCalibration = calibrationOf(m_leftOutput);
    m_rightCalibration = calibrationOf(m_rightOutput);
    const bool calibrationMissing = RequiresBothCalibrations()
                                        ? (m_leftCalibration == nullptr || m_rightCalibration == nullptr)
                                        : (m_leftCalibration == nullptr && m_rightCalibration == nullptr);
    if (calibrationMissing)
        throw ZavLogicException(prefix + "calibration data: " + UncalibratedWheelsText());

    m_resamplingHandler = outputInfo != nullptr ? outputInfo->FindBySymbol(GetResamplingSignal()) : nullptr;
    if (m_resamplingHandler == nullptr)
        throw ZavLogicException(prefix + "domain signal data");
    m_resamplingAccessor.Init(GetOutputBuffer(), SignalOf(m_resamplingHandler));
    m_resamplingStateIndex = GetOutputState() != nullptr ? GetOutputState()->IndexOf(GetResamplingSignal()) : -1;
}

std::string CDeviceResampler::UncalibratedWheelsText() const
{
    // A stored header.xml that records a wheel encoder's channel of mode None (or does not list it) leaves its
    // counts raw, and no track is made of raw counts: the operator is told which file and which channel.
    const auto said = [](const std::string& signal, CDataHandler* output) {
        const auto* handler = dynamic_cast<const CSignalDataHandler*>(output);
        const std::string channel = handler != nullptr ? handler->GetChannelName() : "";
        return channel.empty() ? Poco::format("Signal='%s' (no channel)", signal)
                               : Poco::format("Signal='%s' (Channel='%s')", signal, channel);
    };
    std::string uncalibrated;
    if (m_leftCalibration == nullptr)
        uncalibrated = said(m_leftOutputName, m_leftOutput);
    if (m_rightCalibration == nullptr)
        uncalibrated += (uncalibrated.empty() ? "" : " and ") + said(m_rightOutputName, m_rightOutput);
    const bool both = m_leftCalibration == nullptr && m_rightCalibration == nullptr;
    const std::string file = GetDataModel() != nullptr ? GetDataModel()->GetAppliedCfgPath() : "";
    return Poco::format("the wheel encoder%s %s %s no calibration in %s (%s of mode None there, or not listed)",
                        std::string(both ? "s" : ""), uncalibrated, std::string(both ? "have" : "has"),
                        file.empty() ? std::string("the configuration") : file,
                        std::string(both ? "their channels are" : "its channel is"));
}

void CDeviceResampler::CalibrateRecord(CDataVector& record)
{
    if (!m_calibrationList)
        return;
    for (int i = 0; i < m_calibrationList->GetCount(); ++i) {
        auto* handler = dynamic_cast<CSignalDataHandler*>(m_calibrationList->GetAt(i));
        if (handler != nullptr)
            handler->CalibrateSignal(record);
    }
}

// Debug signal -----------------------------------------------------------------------------------------

void CDeviceResampler::InitDebugSignal()
{
    m_debugHandler = GetOutputInfo() != nullptr ? GetOutputInfo()->FindBySymbol("DbgResCnt") : nullptr;
}

void CDeviceResampler::WriteDebugSignal(CDataVector& record, int first, int last)
{
    if (m_debugHandler != nullptr)
        DataTypeInfo::WriteSignalValue(*m_debugHandler, record, static_cast<int32_t>(last - first + 1), 0);
}
