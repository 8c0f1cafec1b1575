// The interface of a processing domain: a named pipeline (resampler, data processor, saver, loader) over
// one data-vector buffer. The processing chain's domain is the one implementation; segments and the data
// model drive domains only through this interface. In the base every operation does nothing, Process
// produces no record and the getters answer empty.
#pragma once

#include <string>

class CDataVectorBuffer;
class CDataVectorInfo;
class CSegment;

class CDomainBase {
public:
    virtual ~CDomainBase() = default;

    virtual void Reserved() {}
    virtual void Reset() {}
    virtual void Start() {}
    virtual void Stop() {}
    // True when the domain's resampler produced a record in this step.
    virtual bool Process() { return false; }
    // Whether the domain has records to make from what its devices delivered so far.
    virtual bool IsBehind() const { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Rewrite() {}

    // The operations segments use beyond the life cycle: opening and closing a stored measurement, the
    // resampling settings of cfg_zav.xml (kept as the texts last given) and what header.xml lists.
    virtual bool Open() { return false; }
    virtual void Close() {}
    virtual void SetResamplingParams(const std::string& signal, const std::string& method, const std::string& unit,
                                     const std::string& step)
    {
        (void)signal;
        (void)method;
        (void)unit;
        (void)step;
    }
    virtual std::string GetResamplingSignal() const { return ""; }
    virtual std::string GetResamplingMethod() const { return ""; }
    virtual std::string GetResamplingUnit() const { return ""; }
    virtual std::string GetResamplingStep() const { return ""; }
    virtual void SetSegment(CSegment* segment) { (void)segment; }
    virtual CSegment* GetSegment() const { return nullptr; }
    virtual std::string GetName() const { return ""; }
    // The layout of the domain's records; null without buffer.
    virtual CDataVectorInfo* GetDataInfo() const { return nullptr; }
    // Whether the domain resamples, so that its sampling variables are published and header.xml lists its
    // resampling signal.
    virtual bool IsResampled() const { return false; }
    // Whether the measurement description offers the domain and its signals to the GUI: true unless the
    // chain set-up cleared it (event and point-measurement domains).
    virtual bool IsListed() const { return true; }

    // What the data model asks of a domain beyond the segments' needs: its record buffer (the distance
    // keeper reads the track and kilometre signals from it), the sampling step in the base unit of its
    // resampling unit, and the records of a stored measurement.
    virtual CDataVectorBuffer* GetDataBuffer() const { return nullptr; }
    virtual double GetSamplingStep() const { return 0.0; }
    virtual void Load(int recordIndex) { (void)recordIndex; }
    // Load for the signal of that handler index in the buffer's state alone; a domain that cannot load one
    // signal apart loads the whole record.
    virtual void LoadSignal(int recordIndex, int handlerIndex)
    {
        (void)handlerIndex;
        Load(recordIndex);
    }
    virtual int GetRecordCount() const { return -1; }
};
