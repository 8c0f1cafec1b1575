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
    m_armed = false;
    m_triggerSample = 0;
}

bool CTVKCntResampler::AcceptSample(int sampleIndex)
{
    if (m_armed)
        return true;
    if (!(GetDataModel()->GetVariableDouble(m_triggerVariable, 0.0) > 0.0))
        return false;
    m_armed = true;
    m_triggerSample = sampleIndex;
    return true;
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
