// A processing domain: one named pipeline over one data-vector buffer. In each processing step its
// resampler may produce a record of the buffer; only then its data processor runs the module chain over
// it. A resampler that has fallen behind its device makes further records in the same step, each followed
// by the processor and the saver. Every stage is optional except the data model and the buffer: event domains have only a buffer.
// A saver writes each produced record to the measurement's files; a loader reads a stored measurement back.
// The domain owns none of its stages. It gives the pipeline its order, its error context (every failure
// of a stage comes out as a ZavDataProcessException naming the domain and the operation) and the time
// each stage of the last step took.
#pragma once

#include "model/DomainBase.h"

#include <cstdint>
#include <string>

namespace Poco {
class Logger;
}

class CDataModel;
class CDataProcessorBase;
class CLoader;
class CResampler;
class CSaver;

class CDomain : public CDomainBase {
public:
    CDomain() = default;

    // Drops the links to data model, segment, buffer, resampler, processor and saver; every flag := true.
    void Reset() override;
    // Empties the buffer (clear-buffer flag), then starts resampler, processor and saver.
    void Start() override;
    void Stop() override;
    // The most records one Process makes when the resampler finds several finished domains waiting.
    static constexpr int kMaxRecordsPerProcess = 64;

    // Runs the resampler and, for each record it produced, the processor and the saver; a resampler that
    // has fallen behind (IsBehind) is asked again, up to kMaxRecordsPerProcess records. Keeps the stage
    // times, summed over the records made.
    bool Process() override;
    bool IsBehind() const override;
    void Pause() override;
    void Resume() override;
    void Rewrite() override;

    // Data model and buffer required, else ZavDataProcessException
    // "Domain '%s' - init - incorrect inicialization!". Every stage may be null; resampler, saver and loader
    // are told their domain.
    virtual void Init(const std::string& name, CDataModel* dataModel, CDataVectorBuffer* buffer,
                      CResampler* resampler, CDataProcessorBase* processor, CSaver* saver, CLoader* loader);
    // A domain without saver and loader.
    void Init(const std::string& name, CDataModel* dataModel, CDataVectorBuffer* buffer, CResampler* resampler,
              CDataProcessorBase* processor)
    {
        Init(name, dataModel, buffer, resampler, processor, nullptr, nullptr);
    }
    void SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                             const std::string& step) override;
    std::string GetResamplingSignal() const override { return m_resamplingSignal; }
    std::string GetResamplingMethod() const override { return m_resamplingMethod; }
    std::string GetResamplingUnit() const override { return m_unit; }
    std::string GetResamplingStep() const override { return m_step; }
    virtual void SetClearBuffer(bool clearBuffer) { m_clearBuffer = clearBuffer; }
    virtual bool GetClearBuffer() const { return m_clearBuffer; }
    void SetSegment(CSegment* segment) override { m_segment = segment; }
    CSegment* GetSegment() const override { return m_segment; }
    // Links the resampler and hands it the kept resampling texts and this domain.
    virtual void SetResampler(CResampler* resampler);
    virtual CResampler* GetResampler() const { return m_resampler; }
    virtual CDataProcessorBase* GetProcessor() const { return m_processor; }
    // The step text converted by UnitConverter::ToUnit with the unit (none when the unit is empty),
    // formatted with up to 16 significant digits; the text itself when it is not a number.
    virtual std::string GetSamplingStepText() const;
    // The same conversion as a number; NaN when the step text is not a number.
    double GetSamplingStep() const override;

    virtual CSaver* GetSaver() const { return m_saver; }
    virtual CLoader* GetLoader() const { return m_loader; }
    // Empties the buffer (clear-buffer flag); with a loader, opens the measurement of the data model's
    // measurement path and returns the loader's answer (false without loader).
    bool Open() override;
    // Closes the loader's files, then empties the buffer.
    void Close() override;
    // Makes the buffer hold the record index and lets the loader fill that record.
    void Load(int recordIndex) override;
    // Load of one signal's values (the whole record for a handler index below 0).
    void LoadSignal(int recordIndex, int handlerIndex) override;
    // The loader's record count; -1 without loader.
    int GetRecordCount() const override;
    // Total, resampler, processor and saver time of the last Process, in microseconds.
    virtual void GetTimes(int64_t& total, int64_t& resampler, int64_t& processor, int64_t& saver) const;
    std::string GetName() const override { return m_name; }
    CDataVectorInfo* GetDataInfo() const override { return m_info; }
    CDataVectorBuffer* GetDataBuffer() const override { return m_buffer; }
    virtual void SetResampled(bool resampled) { m_resampled = resampled; }
    bool IsResampled() const override { return m_resampled; }
    virtual void SetListed(bool listed) { m_listed = listed; }
    bool IsListed() const override { return m_listed; }
    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    // The logger set, else "ZavLogger", fetched on first use.
    virtual Poco::Logger& GetLogger();
    // Resets the buffer when one is linked and the clear-buffer flag is set.
    virtual void ClearDataBuffer();
    // Makes the buffer hold the absolute record index (see the source for the four cases).
    virtual void SeekDataBuffer(int recordIndex);

    CDataModel* GetDataModel() const { return m_dataModel; }

private:
    // Runs the stage calls; a Poco::Exception comes out as ZavDataProcessException with the text (the
    // domain's name in place of %s) and the cause nested.
    template <typename Stages>
    void RunStages(const char* errorFormat, Stages stages);

    std::string m_name;
    std::string m_resamplingSignal;
    std::string m_resamplingMethod;
    std::string m_unit;
    std::string m_step;
    Poco::Logger* m_logger = nullptr;
    CDataModel* m_dataModel = nullptr;
    CSegment* m_segment = nullptr;
    CDataVectorBuffer* m_buffer = nullptr;
    CDataVectorInfo* m_info = nullptr;
    CResampler* m_resampler = nullptr;
    CDataProcessorBase* m_processor = nullptr;
    CLoader* m_loader = nullptr;
    CSaver* m_saver = nullptr;
    bool m_resampled = true;
    bool m_clearBuffer = true;
    bool m_listed = true;
    int64_t m_totalTimeUs = 0;
    int64_t m_resamplerTimeUs = 0;
    int64_t m_processorTimeUs = 0;
    int64_t m_saverTimeUs = 0;
};
