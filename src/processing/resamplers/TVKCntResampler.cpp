#include "TVKCntResampler.h"

#include "core/DataVectorBuffer.h"
#include "model/DataModel.h"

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
    m_armed = false;
    m_triggerSample = 0;
}

bool CTVKCntResampler::IsRequested()
{
    return m_takesRequests && GetDataModel()->GetVariableDouble(m_triggerVariable, 0.0) > 0.0;
}

void CTVKCntResampler::NoteRequest()
{
    CDataVectorBuffer* card = GetBrxDataBuffer();
    m_requestSample.store(card != nullptr ? card->GetLast() + 1 : -1);
}

int CTVKCntResampler::RequestSample() const
{
    const int noted = m_requestSample.load();
    CDataVectorBuffer* card = GetBrxDataBuffer();
    // The card ring only grows within a run: a sample noted beyond its newest was noted in the ring of the run
    // before, which was emptied for this one, so the request came before every sample of this run.
    if (card == nullptr || noted > card->GetLast() + 1)
        return -1;
    return noted;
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
    const int oldest = card != nullptr ? card->GetFirst() : newest;
    const int step = static_cast<int>(GetDomainEnd() - GetDomainStart());
    m_firstSample = m_triggerSample - 1;
    m_lastSample = std::min(m_triggerSample + step - 1, newest);
    // A pause long enough for the card ring to go round drops the request's samples before the record is made:
    // the operator learns of it, and the record holds what is left, or the oldest sample held.
    if (card != nullptr)
        ReportLostRecords(*card, m_triggerSample, m_lastSample);
    m_firstSample = std::max(m_firstSample, oldest);
    m_lastSample = std::max(m_lastSample, m_firstSample);
    m_pending = 1;
}

void CTVKCntResampler::TakeCompletedSamples(int sample, int oldest, int completed, double value)
{
    (void)oldest;
    (void)completed;
    (void)value;
    // One request makes one record, however many domains its samples span: a pause holds the completion back
    // until the resume, when the count is past the step.
    TakeRequestWindow(sample - 1);
}

bool CTVKCntResampler::AcceptSample(int sampleIndex)
{
    if (m_armed)
        return true;
    if (!IsRequested() || sampleIndex < RequestSample())
        return false;
    Arm(sampleIndex);
    return true;
}

bool CTVKCntResampler::Process()
{
    if (CDeviceResampler::Process())
        return true;
    if (!m_completeAtStop)
        return false;
    m_completeAtStop = false;
    return CompleteHeldRequest();
}

bool CTVKCntResampler::CompleteHeldRequest()
{
    CDataVectorBuffer* card = GetBrxDataBuffer();
    const int newest = card != nullptr ? card->GetLast() : -1;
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

double CTVKCntResampler::ResamplingSignalValue() const
{
    return GetDataModel()->GetDistance();
}
