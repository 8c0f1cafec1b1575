#include "TVKTmResampler.h"

#include "core/TextFormat.h"
#include "model/DataModel.h"

namespace {
const int32_t kRuntimeVariable = 3;
}

CTVKTmResampler::CTVKTmResampler() : CDeviceResampler("TVKTmResampler", "TVKTmResamper") {}

void CTVKTmResampler::SetIrcSignals(const std::string& left, const std::string& right)
{
    SetIrcSignalPairs(left, left, right, right);
}

void CTVKTmResampler::TransferGuiData(int sample, int kind)
{
    if (GetGuiDataBuffer() != nullptr)
        TransferProcess(GetGuiDataBuffer(), sample, sample, kind, false);
}

double CTVKTmResampler::SampleDomainValue(int sampleIndex)
{
    return static_cast<double>(sampleIndex) * GetStep();
}

void CTVKTmResampler::SetTrackPosition(double value, int64_t domainIndex, double domainStart)
{
    GetDataModel()->SetDistance(value);
    GetDataModel()->SetDistanceSample(static_cast<int>(domainIndex), domainStart);
}

void CTVKTmResampler::PublishVariables()
{
    CDataModel* model = GetDataModel();
    model->SetVariable("TVKResamplingSignal", GetResamplingSignal(), "", kRuntimeVariable);
    model->SetVariable("TVKSamplingStep", TextFormat::FormatDouble(GetStep()), GetUnit(), kRuntimeVariable);
    model->SetVariable("TVKResamplingGroup", GetDomainName(), "", kRuntimeVariable);
}
