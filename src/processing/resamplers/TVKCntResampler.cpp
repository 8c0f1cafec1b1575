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
    return GetDataModel()->GetVariableDouble(m_triggerVariable, 0.0) > 0.0;
}

bool CTVKCntResampler::AcceptSample(int sampleIndex)
{
    if (m_armed)
        return true;
    if (!IsRequested())
        return false;
    m_armed = true;
    m_triggerSample = sampleIndex;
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
    if (!m_armed) {
        m_triggerSample = newest;
        m_firstSample = newest;
    }
    // As a record completed the usual way: at most the alignment window's samples before its end.
    m_lastSample = newest;
    m_firstSample = std::max({m_firstSample, card->GetFirst(), m_lastSample - AlignmentWindow()});
    m_valueAtCompletion = SampleDomainValue(newest);
    m_pending = 1;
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
