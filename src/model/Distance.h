// The trolley's position along the track. The distance resampler reports the current distance (the track
// position of the distance domain, in metres) and the last resampled step; the GUI reads the distance and
// the kilometre position derived from it: the kilometre value of the last step, moved on by the distance
// travelled since that step's track position, in the counting direction.
//
// The data thread writes the distance and the sample while GUI connection threads read them, so those
// values are atomics; the records are read from the domain's ring buffer, which readers use without a lock.
// The bindings of the two signals change at every start while the GUI may read: they are guarded.
#pragma once

#include "processing/SignalDataAccessor.h"

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>

namespace Poco {
class Logger;
}

class CDataModel;
class CDomainBase;
class CSignal;
class CVariable;

class CDistance {
public:
    CDistance();
    virtual ~CDistance() = default;
    CDistance(const CDistance&) = delete;
    CDistance& operator=(const CDistance&) = delete;

    // No links, empty names, distance, sample value and start km 0, sample index -1, direction 1.
    virtual void Reset();
    // Reset, then keeps the six values; a null data model raises ZavLogicException
    // "CDistance::Init - invalid DataModel handler!".
    virtual void Init(CDataModel* dataModel, const std::string& domainName, const std::string& trackSignal,
                      const std::string& kmSignal, const std::string& startKmVariable,
                      const std::string& kilometrageVariable);
    virtual void Clear() { Reset(); }
    // Resolves the domain, the two signals and the two variables by name and reads start km and
    // direction. Each missing item raises its ZavLogicException; the items resolved before it stay.
    virtual void Start();
    // The name of the domain's segment; requires a successful Start.
    virtual std::string GetSegmentName() const;
    virtual std::string GetDomainName() const { return m_domainName; }
    virtual void SetDistance(double distance) { m_distance.store(distance); }
    virtual double GetDistance() const { return m_distance.load(); }
    // (distance - track at sample) x direction + km at sample.
    virtual double GetKilometrage() const;
    virtual void SetSample(int32_t index, double value);
    virtual int32_t GetSampleIndex() const { return m_sampleIndex.load(); }
    virtual double GetSampleValue() const { return m_sampleValue.load(); }
    // The kilometre value of the record before the sample index; start km when the buffer does not hold it.
    virtual double GetKmAtSample() const;
    // The track position of the record before the sample index (record 0 at least); 0 when the buffer
    // does not hold it.
    virtual double GetTrackAtSample() const;
    virtual Poco::Logger& GetLogger() const;

    CDomainBase* GetDomain() const { return m_domain; }
    double GetStartKm() const { return m_startKm.load(); }
    double GetDirection() const { return m_direction.load(); }

private:
    // The value of the bound signal in record index of its buffer, or the fallback when the buffer does
    // not hold that record.
    static double ValueAt(const CSignalDataAccessor<double>& accessor, int index, double fallback);

    CDataModel* m_dataModel = nullptr;
    std::string m_domainName;
    CDomainBase* m_domain = nullptr;
    std::atomic<double> m_distance{0.0};
    std::atomic<double> m_sampleValue{0.0};
    std::atomic<int32_t> m_sampleIndex{-1};
    std::string m_trackSignalName;
    CSignal* m_trackSignal = nullptr;
    CSignalDataAccessor<double> m_trackAccessor;
    std::string m_kmSignalName;
    CSignal* m_kmSignal = nullptr;
    CSignalDataAccessor<double> m_kmAccessor;
    std::string m_startKmVariableName;
    CVariable* m_startKmVariable = nullptr;
    std::atomic<double> m_startKm{0.0};
    std::string m_kilometrageVariableName;
    CVariable* m_kilometrageVariable = nullptr;
    std::atomic<double> m_direction{1.0};
    mutable std::mutex m_bindingMutex;
};
