/*
 * Holds plain state for subclasses; the three setters touch separate fields, so they can be called
 * in any order.
 */
#include "Resampler.h"

#include "Domain.h"

#include "core/DataVectorBuffer.h"

CDataVectorBufferState* CResampler::Init(CDataModel* dataModel, CDataVectorBuffer* output)
{
    m_dataModel = dataModel;
    m_output = output;
    // A null output also clears layout and state, so nothing of an earlier buffer remains.
    m_outputInfo = output != nullptr ? output->GetInfo() : nullptr;
    m_outputState = output != nullptr ? output->GetState() : nullptr;
    return m_outputState;
}

void CResampler::SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                                     const std::string& step)
{
    m_resamplingSignal = signal;
    m_resamplingMethod = method;
    m_unit = unit;
    // Parsed last: when std::stod throws, the three texts are already replaced and the old step
    // stays.
    if (!step.empty())
        m_step = std::stod(step);
}

void CResampler::SetDomain(CDomain* domain)
{
    m_domain = domain;
    if (domain != nullptr)
        m_domainName = domain->GetName();
}
