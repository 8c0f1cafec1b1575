// What every resampler of a processing domain holds: the data model, the output buffer with its record
// layout and written-range state, its domain, and the resampling parameters the domain passes on. The
// resampling itself (reading device buffers, forming steps, aggregating samples) is each subclass's.
#pragma once

#include "ResamplerBase.h"

#include <string>

class CDataModel;
class CDataVectorBuffer;
class CDataVectorBufferState;
class CDataVectorInfo;
class CDomain;

class CResampler : public CResamplerBase {
public:
    CResampler() = default;

    // Stores both (unchecked) and takes the buffer's layout and state; returns the state.
    virtual CDataVectorBufferState* Init(CDataModel* dataModel, CDataVectorBuffer* output);
    // Copies signal, method and unit; a non-empty step text is read as a number from its beginning
    // (std::stod: "invalid stod argument" / "stod argument out of range"); an empty one keeps the step.
    virtual void SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                                     const std::string& step);
    // Keeps the link; copies the domain's name unless the domain is null.
    virtual void SetDomain(CDomain* domain);
    // Whether work a further Process would do is already waiting (device samples not yet examined, domains
    // not yet made): the domain then asks again in the same step. A resampler that makes its records at its
    // own pace says no.
    virtual bool IsBehind() const { return false; }
    virtual CDomain* GetDomain() const { return m_domain; }

    const std::string& GetDomainName() const { return m_domainName; }
    const std::string& GetResamplingSignal() const { return m_resamplingSignal; }
    const std::string& GetResamplingMethod() const { return m_resamplingMethod; }
    const std::string& GetUnit() const { return m_unit; }
    double GetStep() const { return m_step; }
    CDataModel* GetDataModel() const { return m_dataModel; }
    CDataVectorBuffer* GetOutputBuffer() const { return m_output; }
    CDataVectorInfo* GetOutputInfo() const { return m_outputInfo; }
    CDataVectorBufferState* GetOutputState() const { return m_outputState; }

private:
    std::string m_domainName;
    std::string m_resamplingSignal;
    std::string m_resamplingMethod;
    std::string m_unit;
    double m_step = 0.0;
    CDataModel* m_dataModel = nullptr;
    CDomain* m_domain = nullptr;
    CDataVectorBuffer* m_output = nullptr;
    CDataVectorInfo* m_outputInfo = nullptr;
    CDataVectorBufferState* m_outputState = nullptr;
};
