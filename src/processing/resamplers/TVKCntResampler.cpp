#include "TVKCntResampler.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "model/CardSamplePositions.h"
#include "model/DataEvent.h"
#include "model/DataModel.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>

CTVKCntResampler::CTVKCntResampler() : CDeviceResampler("TVKCntResampler", "TVKCntResamper") {}

void CTVKCntResampler::SetTriggerSignals(const std::string& leftSource, const std::string& leftOutput,
                                         const std::string& rightSource, const std::string& rightOutput,
                                         const std::string& triggerVariable)
{
    SetIrcSignalPairs(leftSource, leftOutput, rightSource, rightOutput);
    m_triggerVariable = triggerVariable;
}

void CTVKCntResampler::StartRun()
{
    m_completeAtStop = false;
    m_stopping = false;
    m_armed = false;
    m_triggerSample = 0;
    m_window.Clear();
}

bool CTVKCntResampler::IsRequested()
{
    return m_takesRequests && GetDataModel()->GetVariableDouble(m_triggerVariable, 0.0) > 0.0;
}

void CTVKCntResampler::NoteRequest()
{
    // Its position is kept for the run: the record may be made long after the distance resampler examined it.
    CDataVectorBuffer* card = GetBrxDataBuffer();
    m_requestSample.store(card != nullptr ? GetDataModel()->CardSamplePositions().AskForTheNext(*card) : -1);
}

int CTVKCntResampler::RequestSample() const
{
    // A request made before the card emptied its ring for the run was given the run's first sample.
    return GetBrxDataBuffer() != nullptr ? m_requestSample.load() : -1;
}

void CTVKCntResampler::Arm(int triggerSample)
{
    m_armed = true;
    m_triggerSample = triggerSample;
    m_firstSample = triggerSample - 1;
}

void CTVKCntResampler::TakeRequestWindow(int newest)
{
    CDataVectorBuffer* card = GetBrxDataBuffer();
    const int oldest = card != nullptr ? card->GetFirst() : 0;
    const int step = static_cast<int>(GetDomainEnd() - GetDomainStart());
    // The sample before T where the ring still has one: the run's first sample has none, nor has the first one a
    // data thread that started late examined.
    m_firstSample = m_triggerSample > 0 && m_triggerSample - 1 >= oldest ? m_triggerSample - 1 : m_triggerSample;
    m_lastSample = std::max(std::min(m_triggerSample + step - 1, newest), m_firstSample);
    // A data thread that fell a whole card ring behind (a busy machine, a long pause) may find the window's
    // samples given to newer ones: the record holds those still held, or the nearest after them, and says so.
    m_pending = 1;
}

void CTVKCntResampler::TakeCompletedSamples(int sample, int oldest, int completed, double value)
{
    (void)oldest;
    (void)completed;
    (void)value;
    // One request makes one record, however many domains its samples span (samples the card gave away unread
    // move the count on at once).
    TakeRequestWindow(sample - 1);
}

bool CTVKCntResampler::UpdateBufferCursors()
{
    CDataVectorBuffer* card = GetBrxDataBuffer();
    MoveCursorsIntoTheRing(card != nullptr ? card->GetFirst() : -1);
    return true;
}

bool CTVKCntResampler::AcceptSample(int sampleIndex)
{
    if (m_armed)
        return true;
    // The trigger first: the requesting thread notes the request's sample before it sets the trigger, so a set
    // trigger is read with its own request's sample, never with the one before.
    if (!IsRequested())
        return false;
    const int requested = RequestSample();
    if (sampleIndex < requested)
        return false;
    // The samples from the request on that the card gave to newer ones before the data thread examined them
    // still make the window: its record holds what is left of them, or tells that none is.
    CDataVectorBuffer* card = GetBrxDataBuffer();
    const bool requestSampleLost = requested >= 0 && card != nullptr && requested < card->GetFirst();
    Arm(requestSampleLost ? requested : sampleIndex);
    return true;
}

bool CTVKCntResampler::Process()
{
    if (m_window.IsTaken())
        return StoreWindow();
    if (CDeviceResampler::Process())
        return true;
    if (m_window.IsTaken() || !m_completeAtStop)
        return false;
    m_completeAtStop = false;
    return CompleteHeldRequest();
}

bool CTVKCntResampler::IsBehind() const
{
    return !m_window.IsTaken() && CDeviceResampler::IsBehind();
}

bool CTVKCntResampler::DomainCreate(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark)
{
    (void)buffer;
    (void)mark;
    if (!m_window.IsTaken())
        TakeWindow(first, last, kind);
    return StoreWindow();
}

void CTVKCntResampler::TakeWindow(int first, int last, int kind)
{
    // The window is placed where T was taken; at a stop with no sample after the request, where the newest was.
    m_window.Open(first, last, std::min(m_triggerSample, last));
    CDataVectorInfo* layout = GetOutputInfo();
    COwnedDataVector& record = m_window.NewRecord(layout != nullptr ? layout->GetRecordSize() : 0);
    FillRecord(record, -1, first, last, kind);
    m_window.Take(first, last);
}

void CTVKCntResampler::NoteWindowPosition()
{
    if (m_window.HasPosition())
        return;
    // Noted as soon as it is known: the distance resampler keeps the positions only while the card's ring holds
    // their samples, and a pause goes on examining samples for as long as it lasts.
    const CCardSamplePositions& positions = GetDataModel()->CardSamplePositions();
    CCardSamplePositions::Position position;
    if (positions.Find(m_window.PositionSample(), position))
        m_window.NotePosition(position.metres, position.own);
}

bool CTVKCntResampler::StoresNow() const
{
    if (m_stopping)
        return true;
    if (IsPaused())
        return false;
    return !GetDataModel()->CardSamplePositions().IsNoted() || m_window.HasPosition();
}

bool CTVKCntResampler::StoreWindow()
{
    NoteWindowPosition();
    if (!StoresNow())
        return false;
    m_storedPosition = WindowPosition(m_storedPositionSource);
    return CDeviceResampler::DomainCreate(GetOutputBuffer(), m_window.HeldFirst(), m_window.HeldLast(), 2, true);
}

bool CTVKCntResampler::TransferProcess(CDataVectorBuffer* buffer, int first, int last, int kind, bool mark)
{
    (void)kind;
    const bool committed = CommitRecord(buffer, mark, [&](CDataVector& record, int index) {
        m_window.CopyInto(record, index);
        WriteResamplingSignal(record);
    });
    if (committed && buffer == GetOutputBuffer())
        OnRecordMade(HoldsOwnSamples(first, m_window.OwnLast()), first, last);
    m_window.Clear();
    return committed;
}

bool CTVKCntResampler::HoldsOwnSamples(int first, int ownLast) const
{
    return first <= ownLast;
}

double CTVKCntResampler::WindowPosition(PositionSource& source) const
{
    source = PositionSource::Own;
    if (m_window.HasPosition()) {
        source = m_window.PositionIsOwn() ? PositionSource::Own : PositionSource::LaterSample;
        return m_window.PositionMetres();
    }
    const CCardSamplePositions& positions = GetDataModel()->CardSamplePositions();
    CCardSamplePositions::Position position;
    if (positions.Newest(position)) {
        source = PositionSource::RunEnd;
        return position.metres;
    }
    return GetDataModel()->GetDistance();
}

bool CTVKCntResampler::CompleteHeldRequest()
{
    const int newest = NewestCardSampleOfRun();
    if ((!m_armed && !IsRequested()) || newest < 0)
        return false;
    // Every sample held was examined: unarmed, the card took none after the request, whose first sample would
    // have been the next one. The window then holds the newest sample alone, the one at the run's last position,
    // where the request's event is placed; no later one will come.
    if (!m_armed)
        Arm(newest + 1);
    TakeRequestWindow(newest);
    m_valueAtCompletion = SampleDomainValue(m_lastSample);
    return DomainCreate(GetOutputBuffer(), m_firstSample, m_lastSample, 2, true);
}

double CTVKCntResampler::SampleDomainValue(int sampleIndex)
{
    return static_cast<double>(sampleIndex - m_triggerSample) + GetDomainStart();
}

void CTVKCntResampler::OnDomainCreated()
{
    m_armed = false;
    GetDataModel()->SetVariableValue(m_triggerVariable, std::string("0"));
}

bool CTVKCntResampler::SyncNextData(int first, int last, int& vnx1First, int& vnx1Last, int& vnx2First,
                                    int& vnx2Last)
{
    (void)first;
    (void)last;
    const auto newestRange = [](CDataVectorBuffer* camera, int& from, int& to) {
        to = camera != nullptr ? camera->GetLast() : -1;
        from = camera != nullptr ? std::max(camera->GetFirst(), to - kCameraRecordsBack) : -1;
        if (to < 0)
            from = -1;
    };
    newestRange(GetVnxDataBuffer(1), vnx1First, vnx1Last);
    newestRange(GetVnxDataBuffer(2), vnx2First, vnx2Last);
    return true;
}

void CTVKCntResampler::TransferDevices(int first, int last, CDataVector& record)
{
    int vnx1First = -1, vnx1Last = -1, vnx2First = -1, vnx2Last = -1;
    SyncNextData(first, last, vnx1First, vnx1Last, vnx2First, vnx2Last);
    StampNow(kSyncEnd);
    TransferDevice("VNX01", GetVnxDataBuffer(1), vnx1First, vnx1Last, record);
    TransferDevice("VNX02", GetVnxDataBuffer(2), vnx2First, vnx2Last, record);
    StampNow(kVnxEnd);
    CDataVectorBuffer* gps = GetGpsDataBuffer();
    if (gps != nullptr && gps->GetLast() >= 0)
        TransferDevice("GPS01", gps, gps->GetLast(), gps->GetLast(), record);
}

std::string CTVKCntResampler::RequestName() const
{
    // The operator knows a point measurement by the text asked for with it.
    CDataEvent asked;
    const std::string request = GetDataModel()->GetVariableText(m_requestVariable, std::string());
    if (!GetDataModel()->ParseEvent(request, &asked))
        asked.Reset();
    return Poco::format("\"%s\"", asked.Content().description);
}

void CTVKCntResampler::OnRecordMade(bool ownSamples, int first, int last)
{
    const std::string at = Poco::NumberFormatter::format(m_storedPosition, 2);
    if (!ownSamples) {
        const std::string name = RequestName();
        const std::string detail = Poco::format(
            "TVKCntResampler - the point measurement %s at %s m holds the card samples [%d - %d], taken after its "
            "window [%d - %d]: the card gave the window's samples to newer ones before they were read",
            name, at, first, last, m_window.OwnFirst(), m_window.OwnLast());
        LogAt(Poco::Message::PRIO_WARNING, [&] { return detail; });
        GetDataModel()->AddNotification(
            Poco::format("The point measurement %s holds the values of card samples taken after its window: the "
                         "samples of its window were lost.",
                         name),
            kNotificationWarning, "", detail);
    }
    if (m_storedPositionSource != PositionSource::Own)
        TellPositionNotItsOwn();
}

void CTVKCntResampler::TellPositionNotItsOwn()
{
    const std::string name = RequestName();
    const std::string at = Poco::NumberFormatter::format(m_storedPosition, 2);
    const bool later = m_storedPositionSource == PositionSource::LaterSample;
    const std::string detail =
        later ? Poco::format("TVKCntResampler - the point measurement %s is placed at %s m, the track position of a "
                             "card sample taken after its sample %d: the card gave that one to a newer sample before "
                             "the track position was read from it",
                             name, at, m_window.PositionSample())
              : Poco::format("TVKCntResampler - the point measurement %s is placed at %s m, the run's last position: "
                             "the run stopped before the track position of its sample %d was read",
                             name, at, m_window.PositionSample());
    LogAt(Poco::Message::PRIO_WARNING, [&] { return detail; });
    GetDataModel()->AddNotification(
        later ? Poco::format("The point measurement %s is placed where the trolley was after its window: the track "
                             "position of its window was lost.",
                             name)
              : Poco::format("The point measurement %s is placed at the run's last position: the run stopped before "
                             "the track position of its window was read.",
                             name),
        kNotificationWarning, "", detail);
}

double CTVKCntResampler::ResamplingSignalValue() const
{
    return m_storedPosition;
}
