#include "TVKKmResampler.h"

#include "processing/Domain.h"
#include "processing/ManualDomainStep.h"
#include "processing/resamplers/UnreachedSamples.h"

#include "core/DataVectorBuffer.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "model/AggregationKind.h"
#include "model/CalibrationType.h"
#include "model/DataModel.h"
#include "model/NumericValue.h"
#include "model/Segment.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace {

const int32_t kRuntimeVariable = 3;
// The text of a record whose cameras hold no profile of its card samples; the cause follows it.
const std::string kInvalidSyncIndexes = "TVKKmResampler::SyncNextData::Invalid sync indexes ....";

std::string Fixed(double value, int decimals)
{
    return Poco::NumberFormatter::format(value, decimals);
}

template <typename T>
std::string Int(T value)
{
    return std::to_string(value);
}

int64_t Magnitude(int64_t value)
{
    if (value == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return value < 0 ? -value : value;
}

}  // namespace

CTVKKmResampler::CTVKKmResampler(CClock& clock) : CDeviceResampler("TVKKmResampler", "TVKKmResampler"), m_clock(clock)
{
}

void CTVKKmResampler::SetIrcSignals(const std::string& left, const std::string& right)
{
    SetIrcSignalPairs(left, left, right, right);
}

void CTVKKmResampler::SetRuntimeVariable(const std::string& name, double value)
{
    GetDataModel()->SetVariable(name, value, "", kRuntimeVariable);
}

// Life cycle ---------------------------------------------------------------------------------------------

void CTVKKmResampler::Start()
{
    CDeviceResampler::Start();
}

void CTVKKmResampler::Stop()
{
    const bool running = IsStarted();
    if (running) {
        TellTrackNotStored();
        // The backlog at the stop, not as the newest step left it.
        if (const CDataVectorBuffer* card = GetBrxDataBuffer())
            GetDataModel()->DeviceBacklog().Note("BRX01", NewestCardSampleOfRun(), std::max(m_lastSample, m_cursor),
                                                 card->GetWriterWaitedUs());
    }
    CDeviceResampler::Stop();
    const std::string backlog = running ? GetDataModel()->DeviceBacklog().Text() : std::string();
    if (!backlog.empty())
        LogAt(Poco::Message::PRIO_NOTICE, [&] {
            return "TVKKmResampler : records delivered beyond the newest step, now and at most: " + backlog;
        });
}

void CTVKKmResampler::StartRun()
{
    m_direction = GetDirection();
    m_negativeReported = false;
    m_track = CTrackCounts();
    m_trackSince = kUnknownSample;
    m_trackBefore.clear();
    m_originPending = ReadsTheCardRing();
    m_backtracking = false;
    m_firstCall = true;
    m_stepStartSample = -1.0;
    m_countsRead = -1;
    m_checkFrozenPlace = false;
    auto* manual = dynamic_cast<CManualDomainStep*>(GetDataModel());
    m_manualDomainStep = manual != nullptr && manual->IsManualDomainStep();
    m_debugTrack =
        DataTypeInfo::TruncateToInt64(GetDataModel()->GetNumericValue(NumericValue::DebugTVKReamplerTrack, 0.0)) != 0;
    m_debugSync =
        DataTypeInfo::TruncateToInt64(GetDataModel()->GetNumericValue(NumericValue::DebugTVKReamplerSync, 0.0)) != 0;
    InitSpeedCheck();
    // The track positions of the card's samples place what other resamplers make of them (a point measurement).
    // It also tells where the trolley was at a sample it has not examined yet (an operator's event stored before it
    // is placed).
    if (ReadsTheCardRing() && GetBrxDataBuffer() != nullptr)
        GetDataModel()->CardSamplePositions().Start(
            *GetBrxDataBuffer(), [this](int sample, const std::vector<uint8_t>* notedRecord, double& metres) {
                return PositionAhead(sample, notedRecord, metres);
            });
}

void CTVKKmResampler::CalibInit()
{
    CDeviceResampler::CalibInit();
    m_leftCountOffset = GetLeftSourceHandler()->GetRawOffset();
    m_rightCountOffset = GetRightSourceHandler()->GetRawOffset();
}

void CTVKKmResampler::ConfigureAggregate(CAggregateBase& aggregate, int32_t aggregationKind)
{
    if (aggregationKind == AGGREGATION_IRC)
        aggregate.SetDirection(GetIrcFactor());
}

bool CTVKKmResampler::Process()
{
    if (m_pending >= 1) {
        const int samples = StepSpeedSamples(0);
        const bool result = CreatePendingDomain();
        CheckSpeed(samples);
        return result;
    }
    return ProcessResampling();
}

void CTVKKmResampler::ApplyPause(const CCommandSchedule::Entry& command, int reachedAt)
{
    if (!IsPaused())
        BeginTrackPeriod(command.sample >= 0 ? command.sample : reachedAt);
    const bool ownPlaceUnread = !IsPaused() && command.sample > 0 && m_countsRead < command.sample - 1;
    if (ownPlaceUnread) {
        int64_t left = 0;
        int64_t right = 0;
        if (CountsOf(command.cardRecord, left, right)) {
            TakeCounts(left, right);
            // The domains up to the pause's place are checked by the next sample examined.
            m_checkFrozenPlace = true;
            TellCommandInAGap(command, Poco::format("the track freezes at %s m, where the wheels stood when it was "
                                                    "accepted",
                                                    Fixed(PositionOfCounts(m_track.leftCount, m_track.rightCount), 2)));
        } else {
            TellCommandInAGap(command, Poco::format("the track freezes at %s m, where the wheels stood at card sample "
                                                    "%d, the last read before it",
                                                    Fixed(m_previousValue, 2), m_countsRead));
        }
    }
    CDeviceResampler::ApplyPause(command, reachedAt);
}

void CTVKKmResampler::ApplyResume(const CCommandSchedule::Entry& command, int reachedAt)
{
    if (IsPaused())
        BeginTrackPeriod(command.sample >= 0 ? command.sample : reachedAt);
    CDeviceResampler::ApplyResume(command, reachedAt);
    m_checkFrozenPlace = false;
    m_direction = GetDirection();
    m_track.rebasePending = true;
    // The first domain starts at the last sample examined before the resume's: a domain that a later sample
    // completes must not start after its own end (it would hold no card sample at all); where none was examined
    // yet, it starts at the first one examined.
    if (GetBrxDataBuffer() != nullptr) {
        m_firstSample = m_cursor >= 0 ? std::min(m_cursor, GetBrxDataBuffer()->GetLast()) : -1;
        m_stepStartSample = m_firstSample;
    }
    InitSpeedCheck();
    // The resume's own sample was given to a newer one before it was read: the track moves on from where the wheels
    // stood when the resume was accepted, not from the first sample read after the gap.
    int64_t left = 0;
    int64_t right = 0;
    if (command.sample >= 0 && reachedAt > command.sample && CountsOf(command.cardRecord, left, right)) {
        TakeCounts(left, right);
        TellCommandInAGap(command, Poco::format("the track moves on from %s m, where the wheels stood when it was "
                                                "accepted",
                                                Fixed(PositionOfCounts(m_track.leftCount, m_track.rightCount), 2)));
    }
}

void CTVKKmResampler::BeginTrackPeriod(int sample)
{
    if (m_trackSince != kUnknownSample)
        m_trackBefore.push_back({m_trackSince, m_track, IsPaused()});
    m_trackSince = sample;
}

void CTVKKmResampler::TellCommandInAGap(const CCommandSchedule::Entry& command, const std::string& effect)
{
    const std::string what = Poco::toLower(SystemStateToText(command.command));
    const std::string text = Poco::format("The %s was accepted at card sample %d, which the card gave to a newer "
                                          "sample before it was read: %s.",
                                          what, command.sample, effect);
    LogAt(Poco::Message::PRIO_WARNING, [&] { return "TVKKmResampler::" + SystemStateToText(command.command) + " - " + text; });
    GetDataModel()->AddNotification(text, kNotificationInfo, "", "");
}

void CTVKKmResampler::TransferGuiData(int sample, int kind)
{
    if (GetGuiDataBuffer() != nullptr)
        TransferProcess(GetGuiDataBuffer(), sample, sample, kind, false);
}

// Track position ---------------------------------------------------------------------------------------

int CTVKKmResampler::GetDirection()
{
    CDomain* domain = GetDomain();
    CSegment* segment = domain != nullptr ? domain->GetSegment() : nullptr;
    if (segment == nullptr || GetDataModel() == nullptr)
        return 1;
    return segment->GetIrcPosition() * segment->GetIrcOrientation();
}

int CTVKKmResampler::GetIrcFactor()
{
    return static_cast<int>(CountFactor());
}

int64_t CTVKKmResampler::CountFactor() const
{
    return static_cast<int64_t>(GetDataModel()->Configuration.Orientation) * m_direction;
}

bool CTVKKmResampler::ReadCount(const CDataVector& record, int offset, int64_t& count)
{
    return ReadCount(record.GetData(), record.GetSize(), offset, count);
}

bool CTVKKmResampler::ReadCount(const uint8_t* data, int size, int offset, int64_t& count)
{
    if (data == nullptr || offset < 0 || offset + static_cast<int>(sizeof(int64_t)) > size)
        return false;
    std::memcpy(&count, data + offset, sizeof(count));
    return true;
}

bool CTVKKmResampler::CountsOf(const std::vector<uint8_t>& record, int64_t& left, int64_t& right) const
{
    const int size = static_cast<int>(record.size());
    if (m_manualDomainStep || !ReadCount(record.data(), size, m_leftCountOffset, left) ||
        !ReadCount(record.data(), size, m_rightCountOffset, right))
        return false;
    const int64_t factor = CountFactor();
    left *= factor;
    right *= factor;
    return true;
}

void CTVKKmResampler::TakeCounts(int64_t left, int64_t right)
{
    if (m_track.rebasePending)
        ResetAggregates();
    if (!m_track.Take(left, right, IsPaused()))
        return;
    // A run whose first record the card did not keep starts at the first sample examined.
    if (m_trackSince == kUnknownSample)
        m_trackSince = std::max(m_cursor, 0);
    LogAt(Poco::Message::PRIO_TRACE, [&] {
        return Poco::format("CalibIRCValue '%s' : L : Offset = %s", GetDomainName(), Int(m_track.leftOffset));
    });
    LogAt(Poco::Message::PRIO_TRACE, [&] {
        return Poco::format("CalibIRCValue '%s' : R : Offset = %s", GetDomainName(), Int(m_track.rightOffset));
    });
}

void CTVKKmResampler::TakeRunOrigin()
{
    if (!m_originPending)
        return;
    // Once a sample was examined, or a command set the offsets, the track has its origin already.
    if (m_cursor >= 0 || !m_track.rebasePending || m_manualDomainStep) {
        m_originPending = false;
        return;
    }
    int64_t left = 0;
    int64_t right = 0;
    if (!RunOriginCounts(left, right))
        return;
    m_originPending = false;
    m_trackSince = 0;
    TakeCounts(left, right);
    // The samples the card gave away before the first one examined are a gap from the run's first on: the steps in
    // it are timed by the samples the card took, as in any other gap.
    StartGapsAt(0, PositionOfCounts(m_track.leftCount, m_track.rightCount));
    m_stepStartSample = 0.0;
}

bool CTVKKmResampler::RunOriginCounts(int64_t& left, int64_t& right) const
{
    const CDataVectorBuffer* card = GetBrxDataBuffer();
    std::vector<uint8_t> first;
    return card != nullptr && card->CopyFirstRecord(first) && CountsOf(first, left, right);
}

bool CTVKKmResampler::CountsAt(int sample, const std::vector<uint8_t>* notedRecord, int64_t& left,
                               int64_t& right) const
{
    const CDataVectorBuffer* card = GetBrxDataBuffer();
    if (card != nullptr && sample >= 0 && ReadHeldCount(*card, sample, m_leftCountOffset, left) &&
        ReadHeldCount(*card, sample, m_rightCountOffset, right)) {
        left *= CountFactor();
        right *= CountFactor();
        return true;
    }
    if (notedRecord != nullptr && CountsOf(*notedRecord, left, right))
        return true;
    // The run's first sample: the card kept its record, however early it gave the sample away.
    return sample == 0 && RunOriginCounts(left, right);
}

double CTVKKmResampler::CalibIRCValue(const CDataVector* record)
{
    if (record == nullptr)
        return 0.0;
    if (m_manualDomainStep) {
        auto* manual = dynamic_cast<CManualDomainStep*>(GetDataModel());
        return manual != nullptr ? static_cast<double>(manual->GetManualDomainStep()) * GetStep() : 0.0;
    }
    int64_t left = 0;
    int64_t right = 0;
    if (!ReadCount(*record, m_leftCountOffset, left) || !ReadCount(*record, m_rightCountOffset, right))
        return 0.0;
    const int64_t factor = GetIrcFactor();
    TakeCounts(left * factor, right * factor);
    const double position = PositionOfCounts(m_track.leftCount, m_track.rightCount);

    LogAt(Poco::Message::PRIO_TRACE, [&] {
        return Poco::format("CalibIRCValue '%s': (%s) : L : irc = %s, value = %s (%s)", GetDomainName(), Int(m_cursor),
                            Int(m_track.leftCount), Fixed(position, 3),
                            Fixed(GetLeftCalibration()->ToReal(m_track.leftCount), 3));
    });
    LogAt(Poco::Message::PRIO_TRACE, [&] {
        return Poco::format("CalibIRCValue '%s': (%s) : R : irc = %s, value = %s (%s)", GetDomainName(), Int(m_cursor),
                            Int(m_track.rightCount), Fixed(position, 3),
                            Fixed(GetRightCalibration()->ToReal(m_track.rightCount), 3));
    });
    if (std::trunc(position) < 0.0) {
        if (!m_negativeReported)
            LogAt(Poco::Message::PRIO_NOTICE,
                  [&] { return Poco::format("Error: Negative IRC = %s m", Fixed(position, 6)); });
        m_negativeReported = true;
    } else {
        m_negativeReported = false;
    }
    return position;
}

double CTVKKmResampler::PositionOfCounts(int64_t left, int64_t right) const
{
    const double leftDistance = GetLeftCalibration()->ToReal(left);
    const double rightDistance = GetRightCalibration()->ToReal(right);
    return std::floor((leftDistance + rightDistance) * 0.5 * 10000.0) / 10000.0;
}

bool CTVKKmResampler::PositionAhead(int sample, const std::vector<uint8_t>* notedRecord, double& position) const
{
    if (m_manualDomainStep || GetBrxDataBuffer() == nullptr)
        return false;
    if (sample <= m_cursor)
        return PositionPassed(sample, notedRecord, position);
    CTrackCounts track = m_track;
    bool paused = IsPaused();
    int64_t left = 0;
    int64_t right = 0;
    // Where no sample was examined yet the track starts at the run's first; a rebase still pending (a resume) takes
    // the next sample the examination reads, the oldest held where the card gave the next ones away.
    if (m_originPending && m_cursor < 0 && RunOriginCounts(left, right))
        track.Take(left, right, paused);
    const int nextRead = std::max(m_cursor + 1, GetBrxDataBuffer()->GetFirst());
    if (track.rebasePending && nextRead <= sample && CountsAt(nextRead, nullptr, left, right))
        track.Take(left, right, paused);
    for (const CCommandSchedule::Entry& command : WaitingCommands()) {
        if (command.sample < 0 || command.sample > sample)
            break;
        const bool pausing = command.command == SystemState::Pause;
        if (pausing == paused)
            continue;
        if (pausing) {
            // It freezes the track where the wheels stood when it was accepted: at the sample before its own.
            if (CountsAt(command.sample - 1, &command.cardRecord, left, right))
                track.Take(left, right, false);
        } else {
            // The track moves on from the resume's own sample, or where it is gone, from where the wheels stood when
            // the resume was accepted.
            track.rebasePending = true;
            if (CountsAt(command.sample, nullptr, left, right) ||
                CountsAt(command.sample - 1, &command.cardRecord, left, right))
                track.Take(left, right, false);
        }
        paused = pausing;
    }
    if (!paused) {
        if (!CountsAt(sample, notedRecord, left, right))
            return false;
        track.Take(left, right, false);
    }
    position = PositionOfCounts(track.leftCount, track.rightCount);
    return true;
}

void CTVKKmResampler::TellTrackNotStored()
{
    if (!ReadsTheCardRing())
        return;
    const int runNewest = NewestCardSampleOfRun();
    // The commands accepted before the stop, which the data thread may not have taken yet.
    TakeAcceptedCommands();
    double place = 0.0;
    const bool placeKnown = PlaceAtTheStop(runNewest, place);
    // A step the trolley passed whole is not stored: one pending after a jump, or one past the most a sample
    // completes at once that no later sample examined completed.
    const bool stepsLeft = GetPendingDomains() > 0 || (placeKnown && place >= GetDomainEnd());
    if (m_cursor >= runNewest && !stepsLeft)
        return;
    // The card samples taken since the track passed the end of the last stored step: those examined (or given away)
    // before the stop closed the run, then those the data thread had not reached.
    const int lastExamined = std::min(m_cursor, runNewest);
    const int firstNotStored =
        std::min(m_stepStartSample < 0.0 ? 0 : static_cast<int>(std::ceil(m_stepStartSample)), lastExamined + 1);
    const int examinedPaused = PausedSamplesAmong(firstNotStored, lastExamined);
    const CUnreachedSamples unreached(lastExamined + 1, runNewest, IsPaused(), WaitingCommands());
    const int moving = lastExamined + 1 - firstNotStored - examinedPaused + unreached.MovingSamples();
    const int paused = examinedPaused + unreached.PausedSamples();
    const double metres = std::max(0.0, place - GetDomainStart());
    const std::string detail = Poco::format(
        "TVKKmResampler::Stop - the run's stored steps end at %s m, which the track passed at card sample %d, and the "
        "stop was accepted after card sample %d, with the trolley at %s: the stop closed the run before the steps of "
        "the %d card samples in between were made, %d of them taken while measuring (the data thread had examined "
        "%s)",
        Fixed(GetDomainStart(), 2), firstNotStored, runNewest,
        placeKnown ? Fixed(place, 2) + " m" : std::string("a place the card's ring no longer holds"),
        runNewest + 1 - firstNotStored, moving,
        m_cursor >= 0 ? Poco::format("those up to card sample %d", m_cursor) : std::string("none of them"));
    if (unreached.MovingSamples() == 0 && !stepsLeft) {
        // A trolley paused over the samples not reached stores nothing there in any case.
        LogAt(Poco::Message::PRIO_NOTICE, [&] { return detail; });
        return;
    }
    LogAt(Poco::Message::PRIO_WARNING, [&] { return detail; });
    const std::string ends =
        placeKnown ? Poco::format("The measurement ends %s m before the trolley's place at the stop", Fixed(metres, 2))
                   : std::string("The measurement ends before the trolley's place at the stop");
    const std::string samplesText =
        paused == 0 ? Poco::format("the last %d card samples taken before the stop", moving)
                    : Poco::format("%d card samples taken while measuring before the stop", moving);
    const std::string pausedText =
        paused == 0 ? std::string() : Poco::format(" (the %d taken while paused store nothing in any case)", paused);
    GetDataModel()->AddNotification(Poco::format("%s: %s could not be processed in time and are not stored%s.", ends,
                                                 samplesText, pausedText),
                                    kNotificationWarning, "", detail);
}

bool CTVKKmResampler::PlaceAtTheStop(int runNewest, double& place) const
{
    // The stop noted the card's record of the run's newest sample: the run ends where the wheels stood then, gone
    // from the ring or not.
    const CCommandSchedule::Entry stop = AcceptedStop();
    if (PositionAhead(runNewest, stop.sample == runNewest + 1 ? &stop.cardRecord : nullptr, place))
        return true;
    // The track stepped by hand, or no sample of the run read: the last position examined is the run's.
    place = m_previousValue;
    return m_cursor >= runNewest;
}

int CTVKKmResampler::PausedSamplesAmong(int first, int last) const
{
    int paused = 0;
    const auto add = [&](int since, int until, bool isPaused) {
        if (isPaused)
            paused += std::max(0, std::min(until, last + 1) - std::max(since, first));
    };
    for (std::size_t period = 0; period < m_trackBefore.size(); ++period) {
        const int until = period + 1 < m_trackBefore.size() ? m_trackBefore[period + 1].since : m_trackSince;
        add(m_trackBefore[period].since, until, m_trackBefore[period].paused);
    }
    if (m_trackSince != kUnknownSample)
        add(m_trackSince, last + 1, IsPaused());
    return paused;
}

bool CTVKKmResampler::PositionPassed(int sample, const std::vector<uint8_t>* notedRecord, double& position) const
{
    // The period of the run's track that holds the sample: the current one, or one a pause or a resume ended.
    const CTrackCounts* track = &m_track;
    bool paused = IsPaused();
    if (sample < m_trackSince) {
        const auto after = std::upper_bound(m_trackBefore.begin(), m_trackBefore.end(), sample,
                                            [](int at, const TrackPeriod& period) { return at < period.since; });
        if (after == m_trackBefore.begin())
            return false;
        track = &std::prev(after)->track;
        paused = std::prev(after)->paused;
    }
    int64_t left = 0;
    int64_t right = 0;
    if (paused) {
        position = PositionOfCounts(track->leftCount, track->rightCount);
        return true;
    }
    if (!CountsAt(sample, notedRecord, left, right))
        return false;
    position = PositionOfCounts(left - track->leftOffset, right - track->rightOffset);
    return true;
}

CCommandSchedule::Entry CTVKKmResampler::AcceptedStop() const
{
    CCommandSchedule::Entry stop;
    const CDataModel* model = GetDataModel();
    if (model == nullptr)
        return stop;
    for (const CCommandSchedule::Entry& command : model->CommandSamples().Since(0))
        if (command.command == SystemState::Stop)
            stop = command;
    return stop;
}

double CTVKKmResampler::SampleDomainValue(int sampleIndex)
{
    if (GetBrxDataBuffer() == nullptr)
        return CalibIRCValue(nullptr);
    const CDataObjectBuffer::CHeldRecord held(*GetBrxDataBuffer(), sampleIndex);
    return CalibIRCValue(static_cast<const CDataVector*>(held.Get()));
}

bool CTVKKmResampler::ReadHeldCount(const CDataVectorBuffer& ring, int index, int offset, int64_t& count)
{
    const CDataObjectBuffer::CHeldRecord held(ring, index);
    const auto* record = static_cast<const CDataVector*>(held.Get());
    return record != nullptr && ReadCount(*record, offset, count);
}

void CTVKKmResampler::SetTrackPosition(double value, int64_t domainIndex, double domainStart)
{
    GetDataModel()->SetDistance(value);
    GetDataModel()->SetDistanceSample(static_cast<int>(domainIndex), domainStart);
}

void CTVKKmResampler::PublishVariables()
{
    CDataModel* model = GetDataModel();
    model->SetVariable("TVKResamplingSignal", GetResamplingSignal(), "", kRuntimeVariable);
    model->SetVariable("TVKSamplingStep", TextFormat::FormatDouble(GetStep()), GetUnit(), kRuntimeVariable);
    model->SetVariable("TVKResamplingGroup", GetDomainName(), "", kRuntimeVariable);
}

bool CTVKKmResampler::UpdateBufferCursors()
{
    TakeRunOrigin();
    CDeviceResampler::UpdateBufferCursors();
    if (m_firstCall) {
        IsDataReady(m_cursor);
        m_firstCall = false;
    }
    return true;
}

// The card-sample loop ---------------------------------------------------------------------------------

bool CTVKKmResampler::ProcessResampling()
{
    bool result = false;
    try {
        StampNow(kCallStart);
        if (!UpdateBufferCursors())
            return false;
        CDataVectorBuffer* card = GetBrxDataBuffer();
        const int oldest = card != nullptr ? card->GetFirst() : -1;
        // The samples asked for are handed over first; what the card took after the stop was accepted is not the
        // run's.
        const int newest = card != nullptr ? std::min(GetDataModel()->CardSamplePositions().NewestToExamine(*card),
                                                      NewestCardSampleOfRun())
                                           : -1;
        // Every pause and resume accepted up to that newest sample is among them, taken or not by the data thread.
        TakeAcceptedCommands();
        int loops = 0;
        for (int sample = m_cursor + 1; sample <= newest; ++sample) {
            ReachCommandsAt(sample);
            m_cursor = sample;
            ++loops;
            const int64_t iterationStartUs = NowUs();
            double position = 0.0;
            {
                // The card thread goes on meanwhile: a sample is read while it is held, and one it has given to a
                // newer sample is lost, with every other one below the ring's oldest.
                const CDataObjectBuffer::CHeldRecord held(*card, sample);
                if (held.Get() == nullptr) {
                    const int oldestHeld = card->GetFirst();
                    ReportLostRecords(*card, sample, oldestHeld - 1);
                    NoteSamplesSkipped();
                    sample = std::max(sample, oldestHeld - 1);
                    m_cursor = sample;
                    continue;
                }
                position = CalibIRCValue(static_cast<const CDataVector*>(held.Get()));
                m_countsRead = sample;
            }
            GetDataModel()->CardSamplePositions().Note(sample, position);
            // A pause whose place lies beyond the last sample examined, in a stretch the card gave away, still makes
            // the steps up to it before the track stands still, whose samples were in that stretch.
            const bool completesDomains = !IsPaused() || m_checkFrozenPlace;
            NoteSampleExamined(sample, position, completesDomains);
            double start = 0.0;
            int64_t index = -1;
            GetDomainIndex(position, start, index);
            if (m_debugTrack && position != m_previousValue)
                LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                    return Poco::format("TVK:DomainValue : %s m, %s m, %s, %s", Fixed(position, 2), Fixed(start, 2),
                                        Int(index), Int(sample));
                });
            SetTrackPosition(position, index, start);
            m_backtracking = m_valueAtCompletion > position;
            m_previousValue = position;
            SetRuntimeVariable(NumericValueName(NumericValue::BackTracking), m_backtracking ? 1.0 : 0.0);
            if (!completesDomains)
                continue;
            if (m_stepStartSample < 0.0)
                m_stepStartSample = sample;
            const int completed = CheckDomain(position);
            // One sample completes at most so many steps: the samples read next in the pause complete the others.
            if (IsPaused())
                m_checkFrozenPlace = completed >= kMostDomainsAtOnce;
            if (completed <= 0)
                continue;

            m_valueAtCompletion = position;
            m_lastSample = std::max(sample - 1, oldest);
            m_pending = completed;
            if (completed == 1 && m_firstSample < m_lastSample - AlignmentWindow()) {
                LogAt(Poco::Message::PRIO_DEBUG, [&] {
                    return Poco::format("TVKKmResampler::Domain - Aligment BRX data (%s -> (%s - %s))",
                                        Int(m_firstSample), Int(m_lastSample - AlignmentWindow()), Int(m_lastSample));
                });
                m_firstSample = m_lastSample - AlignmentWindow();
            }
            if (completed > 1) {
                m_firstSample = sample;
                m_lastSample = sample;
                LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                    return Poco::format("TVKKmResampler::Domains missing : <%s, %s) -> %s - %d",
                                        Fixed(GetDomainStart(), 2), Fixed(GetDomainEnd(), 2),
                                        TextFormat::FormatDouble(position), completed);
                });
            }
            StampNow(kDomainStart);
            const int samples = StepSpeedSamples(m_lastSample - m_firstSample + 1);
            result = DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
            CheckSpeed(samples);
            m_firstSample = sample;
            const int64_t domainEndUs = NowUs();
            if (domainEndUs - iterationStartUs >= 50000)
                LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                    const auto ms = [](int64_t us) { return Int(us / 1000); };
                    return Poco::format(
                        "TVKKmResampler::ProcessResampling:DomainCreate - %s%s",
                        Poco::format("T:%s ms, D:%s ms, BRX:%s ms, Sync:%s ms, VNX:%s ms, ",
                                     ms(domainEndUs - iterationStartUs), ms(domainEndUs - StampUs(kDomainStart)),
                                     ms(StampUs(kBrxEnd) - StampUs(kBrxStart)), ms(StampUs(kSyncEnd) - StampUs(kBrxEnd)),
                                     ms(StampUs(kVnxEnd) - StampUs(kSyncEnd))),
                        Poco::format("GPS: %s ms, Calib:%s ms", ms(StampUs(kGpsEnd) - StampUs(kVnxEnd)),
                                     ms(StampUs(kCalibEnd) - StampUs(kGpsEnd))));
                });
            break;
        }
        StampNow(kCallEnd);
        if (StampUs(kCallEnd) - StampUs(kCallStart) >= 20000)
            LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                return Poco::format("TVKKmResampler::ProcessResampling:Total = T:%s ms, Loop:%s x",
                                    Int((StampUs(kCallEnd) - StampUs(kCallStart)) / 1000), Int(loops));
            });
    } catch (const Poco::Exception& e) {
        LogAt(Poco::Message::PRIO_ERROR,
              [&] { return Poco::format("TVKKmResampler::Process->Error :%s", e.displayText()); });
    }
    return result;
}

// Record transfer --------------------------------------------------------------------------------------

void CTVKKmResampler::TransferDevices(int first, int last, CDataVector& record)
{
    int vnx1First = -1, vnx1Last = -1, vnx2First = -1, vnx2Last = -1;
    for (int attempt = 0;; ++attempt) {
        if (!SyncNextData(first, last, vnx1First, vnx1Last, vnx2First, vnx2Last))
            throw ZavRuntimeException(kInvalidSyncIndexes + m_unsyncedCause);
        // Both ranges are copied before either is aggregated; a range that the camera overwrote meanwhile
        // is found again among the profiles the ring holds now.
        if (CopyCameraRange(1, vnx1First, vnx1Last) && CopyCameraRange(2, vnx2First, vnx2Last))
            break;
        if (attempt + 1 >= kSyncAttempts)
            throw ZavRuntimeException(
                kInvalidSyncIndexes +
                Poco::format(": the cameras gave the profiles of the step to newer ones while they were copied, %d "
                             "times over; %s",
                             kSyncAttempts, BehindTheCardText(last)));
    }
    StampNow(kSyncEnd);
    NoteBacklog(last, vnx1Last, vnx2Last);
    TransferDevice("TVKKmResamlper", "VNX01", GetVnxDataBuffer(1), vnx1First, vnx1Last, record, CopiedRange(1));
    TransferDevice("TVKKmResampler", "VNX02", GetVnxDataBuffer(2), vnx2First, vnx2Last, record, CopiedRange(2));
    StampNow(kVnxEnd);
    CDataVectorBuffer* gps = GetGpsDataBuffer();
    if (gps != nullptr && gps->GetLast() >= 0)
        TransferDevice("GPS01", gps, gps->GetLast(), gps->GetLast(), record);
}

bool CTVKKmResampler::CopyCameraRange(int camera, int first, int last)
{
    CameraCopy& copy = m_cameraCopies[camera - 1];
    copy.taken = false;
    CDataVectorBuffer* buffer = GetVnxDataBuffer(camera);
    // Without a range there is nothing the camera could overwrite: the aggregates read the ring itself.
    if (buffer == nullptr || first < 0)
        return true;
    copy.taken = copy.records.Take(*buffer, first, last);
    if (!copy.taken) {
        ReportLostRecords(*buffer, first, last);
        LogAt(Poco::Message::PRIO_WARNING, [&] {
            return Poco::format("TVKKmResampler::SyncNextData - VNX0%d - the profiles [%d - %d] left the ring while "
                                "they were copied, synchronising again",
                                camera, first, last);
        });
    }
    return copy.taken;
}

const CDataVectorBuffer* CTVKKmResampler::CopiedRange(int camera) const
{
    const CameraCopy& copy = m_cameraCopies[camera - 1];
    return copy.taken ? &copy.records.Records() : nullptr;
}

void CTVKKmResampler::NoteBacklog(int cardLast, int vnx1Last, int vnx2Last)
{
    CDeviceBacklog& backlog = GetDataModel()->DeviceBacklog();
    const auto note = [&](const std::string& ring, const CDataVectorBuffer* buffer, int resampled) {
        if (buffer != nullptr)
            backlog.Note(ring, buffer->GetLast(), resampled, buffer->GetWriterWaitedUs());
    };
    note("BRX01", GetBrxDataBuffer(), cardLast);
    note("VNX01", GetVnxDataBuffer(1), vnx1Last);
    note("VNX02", GetVnxDataBuffer(2), vnx2Last);
    // The data thread's own ring: what it waited to hand its steps over.
    const CDataVectorBuffer* steps = GetOutputBuffer();
    if (steps != nullptr)
        backlog.Note(GetDomainName(), steps->GetLast(), steps->GetLast(), steps->GetWriterWaitedUs());
}

std::string CTVKKmResampler::CardRangeText(int first, int64_t firstCount, int last, int64_t lastCount) const
{
    return Poco::format("[%s]=%s - [%s]=%s", Int(first), Int(firstCount), Int(last), Int(lastCount));
}

std::string CTVKKmResampler::CameraHeldText(int camera) const
{
    CDataVectorBuffer* buffer = GetVnxDataBuffer(camera);
    CDataHandler* sync = GetVnxSyncHandler(camera);
    const int oldest = buffer != nullptr ? buffer->GetFirst() : -1;
    const int newest = buffer != nullptr ? buffer->GetLast() : -1;
    const auto countAt = [&](int index) -> int64_t {
        int64_t count = 0;
        if (buffer == nullptr || sync == nullptr || !ReadHeldCount(*buffer, index, sync->GetRawOffset(), count))
            return -1;
        return Magnitude(count);
    };
    return Poco::format("VNX0%d = ", camera) + CardRangeText(oldest, countAt(oldest), newest, countAt(newest));
}

bool CTVKKmResampler::ScanCamera(int camera, const CardSpan& span, int& rangeFirst, int& rangeLast)
{
    const int64_t firstCount = span.firstCount;
    const int64_t lastCount = span.lastCount;
    rangeFirst = rangeLast = -1;
    CDataVectorBuffer* buffer = GetVnxDataBuffer(camera);
    CDataHandler* sync = GetVnxSyncHandler(camera);
    int oldest = buffer != nullptr ? buffer->GetFirst() : -1;
    const int newest = buffer != nullptr ? buffer->GetLast() : -1;
    // The camera thread keeps writing while the data thread reads: once the ring has wrapped, the oldest
    // record can leave it between reading its index and reading the record. Step past what has just gone
    // instead of failing a live measurement, and look at each index once: a record found held may be gone
    // when asked for a second time.
    const auto isHeld = [&](int index) { return CDataObjectBuffer::CHeldRecord(*buffer, index).Get() != nullptr; };
    bool oldestHeld = buffer != nullptr && isHeld(oldest);
    while (!oldestHeld && buffer != nullptr && oldest >= 0 && oldest < newest)
        oldestHeld = isHeld(++oldest);
    const std::string name = Poco::format("TVKKmResampler::SyncNextData::VNX0%d", camera);
    if (!oldestHeld)
        throw ZavModelException(name + "First - invalid handler" +
                                (newest < 0 ? ": " + CameraMissText(camera, span) : std::string()));
    if (!isHeld(newest))
        throw ZavModelException(name + "Last - invalid handler");
    const int offset = sync != nullptr ? sync->GetRawOffset() : -1;
    for (int j = newest; j >= oldest; --j) {
        int64_t count = 0;
        if (!ReadHeldCount(*buffer, j, offset, count))
            break;
        count = Magnitude(count);
        if (rangeLast < 0) {
            // Records ahead of the card's last sample were taken after the domain.
            if (count > lastCount)
                continue;
            rangeLast = rangeFirst = j;
            continue;
        }
        if (count < firstCount)
            break;
        rangeFirst = j;
        if (j < rangeLast - 20)
            break;
    }
    return rangeLast >= 0;
}

std::string CTVKKmResampler::BehindTheCardText(int last) const
{
    const CDataVectorBuffer* card = GetBrxDataBuffer();
    return Poco::format("the processing is %d samples behind the card", card != nullptr ? card->GetLast() - last : 0);
}

std::string CTVKKmResampler::CameraMissText(int camera, const CardSpan& span) const
{
    const CDataVectorBuffer* buffer = GetVnxDataBuffer(camera);
    const CDataHandler* sync = GetVnxSyncHandler(camera);
    std::string cause = "it has sent none in this run";
    if (buffer != nullptr && buffer->GetLast() >= 0) {
        const int oldest = buffer->GetFirst();
        int64_t oldestCount = -1;
        if (sync != nullptr && ReadHeldCount(*buffer, oldest, sync->GetRawOffset(), oldestCount))
            oldestCount = Magnitude(oldestCount);
        // A ring whose first profile is no longer its run's first has given profiles to newer ones.
        cause = oldest > 0 ? Poco::format("it gave those taken then to newer ones before they were read (the oldest "
                                          "it holds was taken at count %s, a ring of %d profiles)",
                                          Int(oldestCount), buffer->GetCount())
                           : Poco::format("its first profile in this run was taken at count %s, after them",
                                          Int(oldestCount));
    }
    return Poco::format("VNX0%d holds no profile taken while the trolley travelled the step's card samples [%d - "
                        "%d] (counts %s - %s): %s; %s",
                        camera, span.first, span.last, Int(span.firstCount), Int(span.lastCount), cause,
                        BehindTheCardText(span.last));
}

void CTVKKmResampler::ReadCardCounts(const std::string& caller, int first, int last, int64_t& firstCount,
                                     int64_t& lastCount)
{
    const CDataVectorBuffer* card = GetBrxDataBuffer();
    const CDataHandler* cardSync = GetBrxSyncHandler();
    const int cardOffset = cardSync != nullptr ? cardSync->GetRawOffset() : -1;
    // A sample of the step that the card gave to a newer one makes the step again from the samples held.
    const auto read = [&](int index, int64_t& count, const char* which) {
        if (card != nullptr && ReadHeldCount(*card, index, cardOffset, count))
            return;
        if (card != nullptr && index < card->GetFirst())
            NoteCardSamplesLeft();
        throw ZavModelException(caller + "::" + which + " - invalid handler");
    };
    read(first, firstCount, "BRXFirst");
    read(last, lastCount, "BRXLast");
    firstCount = Magnitude(firstCount);
    lastCount = Magnitude(lastCount);
}

bool CTVKKmResampler::SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First, int& vnx2Last)
{
    int64_t firstCount = 0;
    int64_t lastCount = 0;
    ReadCardCounts("TVKKmResampler::SyncNextData", first, last, firstCount, lastCount);
    const CardSpan span{first, last, firstCount, lastCount};
    m_unsyncedCause.clear();

    for (int attempt = 0;;) {
        vnx1First = vnx1Last = vnx2First = vnx2Last = -1;
        const bool found1 = ScanCamera(1, span, vnx1First, vnx1Last);
        const bool found2 = ScanCamera(2, span, vnx2First, vnx2Last);
        const int level = GetLogger().getLevel();
        if (attempt > 0 || (m_debugSync && level <= Poco::Message::PRIO_INFORMATION)) {
            LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                return "TVKKmResampler::SyncNextData::BRX01: " + CardRangeText(first, firstCount, last, lastCount);
            });
            LogAt(Poco::Message::PRIO_INFORMATION,
                  [&] { return "TVKKmResampler::SyncNextData::VNX01: " + CameraHeldText(1); });
            LogAt(Poco::Message::PRIO_INFORMATION,
                  [&] { return "TVKKmResampler::SyncNextData::VNX02: " + CameraHeldText(2); });
        }
        if (found1 && found2) {
            if (m_debugSync && level <= Poco::Message::PRIO_INFORMATION)
                LogAt(Poco::Message::PRIO_INFORMATION, [&] {
                    return Poco::format("TVKKmResampler::SyncNextData::OK %s: \n%s\n%s\n", Int(attempt),
                                        Poco::format("VNX01 = [%d] - [%d]", vnx1First, vnx1Last),
                                        Poco::format("VNX02 = [%d] - [%d]", vnx2First, vnx2Last));
                });
            return true;
        }
        LogAt(Poco::Message::PRIO_WARNING, [&] {
            return Poco::format("TVKKmResampler::SyncNextData::WaitForData %s: \n%s\n%s\n%s\n", Int(attempt),
                                CardRangeText(first, firstCount, last, lastCount), CameraHeldText(1),
                                CameraHeldText(2));
        });
        ++attempt;
        m_clock.SleepMs(kSyncRetryMs);
        if (attempt >= kSyncAttempts) {
            for (int camera : {1, 2})
                if (!(camera == 1 ? found1 : found2))
                    m_unsyncedCause += ": " + CameraMissText(camera, span);
            return false;
        }
    }
}

bool CTVKKmResampler::SyncCameraData(CDataVectorBuffer* camera, int cameraNumber, int first, int last,
                                     int& cameraFirst, int& cameraLast)
{
    if (camera != GetVnxDataBuffer(cameraNumber))
        throw ZavLogicException(Poco::format("TVKKmResampler::SyncCameraData::VNX0%d - invalid buffer handler",
                                             cameraNumber));
    int64_t firstCount = 0;
    int64_t lastCount = 0;
    ReadCardCounts("TVKKmResampler::SyncCameraData", first, last, firstCount, lastCount);
    const CardSpan span{first, last, firstCount, lastCount};
    for (int attempt = 0; attempt < kCameraSyncAttempts; ++attempt) {
        if (ScanCamera(cameraNumber, span, cameraFirst, cameraLast))
            return true;
        LogAt(Poco::Message::PRIO_WARNING, [&] {
            return Poco::format("TVKKmResampler::SyncCameraData::WaitForData %s: \n%s\n%s\n", Int(attempt),
                                CardRangeText(first, firstCount, last, lastCount), CameraHeldText(cameraNumber));
        });
        m_clock.SleepMs(kSyncRetryMs);
    }
    return false;
}

// Speed supervision ------------------------------------------------------------------------------------

void CTVKKmResampler::InitSpeedCheck()
{
    m_speedWindowSum = 0;
    m_warningActive = false;
    m_speedWindow.clear();
    if (GetFrequency() == 0.0)
        return;
    m_warnSpeed = GetDataModel()->GetNumericValue(NumericValue::WarnSpeed);
    m_overSpeed = GetDataModel()->GetNumericValue(NumericValue::OverSpeed);
    if (m_warnSpeed == 0.0)
        m_warnSpeed = 1.0;
    if (m_overSpeed == 0.0)
        m_overSpeed = 1.0;
    m_speedFactor = GetStep() * GetFrequency();
    m_warningThreshold = m_speedFactor / m_warnSpeed;
    m_overSpeedThreshold = m_speedFactor / m_overSpeed;
    WarnOfUnreachableOverSpeed();
}

int CTVKKmResampler::StepSpeedSamples(int aggregated)
{
    // The step ends where the gap puts its end, or at the sample that completed it, the last one examined.
    const CCardSampleGap& gap = CardSampleGap();
    const double startSample = m_stepStartSample;
    double endSample = m_cursor;
    gap.Crossing(GetDomainEnd(), startSample, endSample);
    m_stepStartSample = endSample;
    if (startSample < 0.0 || !gap.LostAfter(startSample))
        return aggregated;
    const long long taken = std::llround(endSample) - std::llround(startSample);
    return static_cast<int>(std::clamp<long long>(taken, 0, AlignmentWindow() + 1));
}

bool CTVKKmResampler::IsAboveWarnSpeed(double meanSamples) const
{
    return meanSamples < m_warningThreshold;
}

bool CTVKKmResampler::IsAboveOverSpeed(double meanSamples) const
{
    return meanSamples < m_overSpeedThreshold;
}

void CTVKKmResampler::WarnOfUnreachableOverSpeed()
{
    // A domain aggregates at most AlignmentWindow() + 1 card samples, so the supervision never computes a
    // speed below the one of that fullest domain. The over-speed test runs only while the warning test holds:
    // every run stops once the window is full only when even that slowest speed passes both tests.
    const double fullestDomainSamples = AlignmentWindow() + 1;
    if (!IsAboveWarnSpeed(fullestDomainSamples) || !IsAboveOverSpeed(fullestDomainSamples))
        return;
    const std::string limits =
        Poco::format("WarnSpeed = %s m/s, OverSpeed = %s m/s, lowest computable speed = %s m/s", Fixed(m_warnSpeed, 2),
                     Fixed(m_overSpeed, 2), Fixed(m_speedFactor / fullestDomainSamples, 2));
    LogAt(Poco::Message::PRIO_WARNING, [&] {
        return Poco::format("TVKKmResampler::InitSpeedCheck - %s: the speed supervision will stop every "
                            "measurement after %d steps",
                            limits, kSpeedWindowDomains);
    });
    GetDataModel()->AddNotification(
        Poco::format("Warning, the speed limit is below the lowest speed the supervision computes, every "
                     "measurement will stop after %d steps!",
                     kSpeedWindowDomains),
        kNotificationWarning, limits, "");
}

void CTVKKmResampler::CheckSpeed(int samplesInDomain)
{
    if (GetFrequency() == 0.0)
        return;
    m_speedWindowSum += samplesInDomain;
    m_speedWindow.push_back(samplesInDomain);
    if (static_cast<int>(m_speedWindow.size()) <= kSpeedWindowDomains)
        return;
    m_speedWindowSum -= m_speedWindow.front();
    m_speedWindow.pop_front();
    const double mean = static_cast<double>(m_speedWindowSum) / kSpeedWindowDomains;
    if (!IsAboveWarnSpeed(mean)) {
        m_warningActive = false;
        SetRuntimeVariable("SpeedWarning", 0.0);
        return;
    }
    if (!m_warningActive) {
        LogAt(Poco::Message::PRIO_DEBUG, [&] {
            return Poco::format("Speed Warning - Speed = %s m/s, Limit = %s m/s", Fixed(m_speedFactor / mean, 2),
                                Fixed(m_warnSpeed, 2));
        });
        SetRuntimeVariable("SpeedWarning", 1.0);
        m_warningActive = true;
    }
    if (IsAboveOverSpeed(mean)) {
        LogAt(Poco::Message::PRIO_NOTICE, [&] {
            return Poco::format("Speed Over - Speed = %s m/s, Limit = %s m/s", Fixed(m_speedFactor / mean, 2),
                                Fixed(m_overSpeed, 2));
        });
        SetRuntimeVariable("SpeedWarning", 2.0);
        GetDataModel()->AddNotification("Error, speed is too high, the measurement must be finished!",
                                        kNotificationError, "", "");
        GetDataModel()->ChangeState(SystemState::Error);
        std::string entries;
        for (int entry : m_speedWindow)
            entries += "," + Int(entry);
        const int sum = m_speedWindowSum;
        m_speedWindow.clear();
        m_speedWindowSum = 0;
        LogAt(Poco::Message::PRIO_INFORMATION, [&] {
            return Poco::format("Speed Over : %s = %s / %s : %s", TextFormat::FormatDouble(mean), Int(sum),
                                Int(kSpeedWindowDomains), entries);
        });
    }
}
