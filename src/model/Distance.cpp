/*
 * Derives the trolley's kilometre position from the running distance and the last resampled step.
 * Init stores names only; Start looks them up in the data model and binds both signals to the
 * domain's buffer, so it must follow Init. SetDistance and SetSample then feed the atomics, and
 * the getters combine them with values read from the ring. Until something is bound or recorded,
 * the getters answer with fallback values.
 */
#include "Distance.h"

#include "DataModel.h"
#include "DomainBase.h"
#include "Segment.h"
#include "Signal.h"
#include "Variable.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <algorithm>

CDistance::CDistance()
{
    Reset();
}

void CDistance::Reset()
{
    m_dataModel = nullptr;
    m_domain = nullptr;
    m_trackSignal = nullptr;
    m_kmSignal = nullptr;
    m_startKmVariable = nullptr;
    m_kilometrageVariable = nullptr;
    {
        // GetKmAtSample and GetTrackAtSample read through these accessors under the same mutex, so
        // they must not be replaced without it.
        std::lock_guard<std::mutex> guard(m_bindingMutex);
        m_trackAccessor = CSignalDataAccessor<double>();
        m_kmAccessor = CSignalDataAccessor<double>();
    }
    m_domainName.clear();
    m_trackSignalName.clear();
    m_kmSignalName.clear();
    m_startKmVariableName.clear();
    m_kilometrageVariableName.clear();
    m_distance.store(0.0);
    m_sampleValue.store(0.0);
    m_startKm.store(0.0);
    m_sampleIndex.store(-1);
    m_direction.store(1.0);
}

void CDistance::Init(CDataModel* dataModel, const std::string& domainName, const std::string& trackSignal,
                     const std::string& kmSignal, const std::string& startKmVariable,
                     const std::string& kilometrageVariable)
{
    // Comes before the null check, so an Init that throws leaves the object empty and not with its
    // former names and links.
    Reset();
    if (dataModel == nullptr)
        throw ZavLogicException("CDistance::Init - invalid DataModel handler!");
    m_dataModel = dataModel;
    m_domainName = domainName;
    m_trackSignalName = trackSignal;
    m_kmSignalName = kmSignal;
    m_startKmVariableName = startKmVariable;
    m_kilometrageVariableName = kilometrageVariable;
}

void CDistance::Start()
{
    if (m_dataModel == nullptr)
        throw ZavLogicException("CDistance::Start - distance object is not initialized!");

    CDomainBase* domain = FindByName(m_dataModel->Domains, m_domainName);
    if (domain == nullptr)
        throw ZavLogicException(Poco::format("CDistance::Start - Domain='%s' - unknown domain!", m_domainName));
    m_domain = domain;
    CDataVectorBuffer* buffer = domain->GetDataBuffer();

    m_trackSignal = m_dataModel->FindSignal(m_trackSignalName);
    if (m_trackSignal == nullptr)
        throw ZavLogicException(
            Poco::format("CDistance::Start - Track signal='%s' - unknown signal!", m_trackSignalName));
    // Bound in a local first, so that the mutex is held only for the assignment; a reader meets
    // either the former binding or the complete new one.
    CSignalDataAccessor<double> trackAccessor;
    trackAccessor.Init(buffer, m_trackSignal);
    {
        std::lock_guard<std::mutex> guard(m_bindingMutex);
        m_trackAccessor = trackAccessor;
    }

    m_kmSignal = m_dataModel->FindSignal(m_kmSignalName);
    if (m_kmSignal == nullptr)
        throw ZavLogicException(Poco::format("CDistance::Start - KM signal='%s' - unknown signal!", m_kmSignalName));
    CSignalDataAccessor<double> kmAccessor;
    kmAccessor.Init(buffer, m_kmSignal);
    {
        std::lock_guard<std::mutex> guard(m_bindingMutex);
        m_kmAccessor = kmAccessor;
    }

    m_startKmVariable = m_dataModel->Variables.Find(m_startKmVariableName);
    if (m_startKmVariable == nullptr)
        throw ZavLogicException(Poco::format("CDistance::Start - StartKM variable='%s' - unknown variable!",
                                             m_startKmVariableName));
    // Read once here: a later change of the variable takes effect only at the next Start.
    m_startKm.store(m_startKmVariable->ToDouble());

    m_kilometrageVariable = m_dataModel->Variables.Find(m_kilometrageVariableName);
    if (m_kilometrageVariable == nullptr)
        throw ZavLogicException(Poco::format("CDistance::Start - Kilometrage variable='%s' - unknown variable!",
                                             m_kilometrageVariableName));
    // The integer becomes the factor that GetKilometrage multiplies the travelled distance by; -1
    // makes the position count down.
    m_direction.store(static_cast<double>(m_kilometrageVariable->ToInt()));
}

std::string CDistance::GetSegmentName() const
{
    CSegment* segment = m_domain != nullptr ? m_domain->GetSegment() : nullptr;
    if (segment == nullptr)
        throw ZavLogicException("CDistance::GetSegmentName - distance object is not started!");
    return segment->GetName();
}

double CDistance::GetKilometrage() const
{
    // With distance 105.5, track 105.0, direction -1 and a kilometre value of 2000 the result is
    // 1999.5.
    return (GetDistance() - GetTrackAtSample()) * GetDirection() + GetKmAtSample();
}

void CDistance::SetSample(int32_t index, double value)
{
    m_sampleIndex.store(index);
    m_sampleValue.store(value);
}

// Takes no lock itself: both callers hold m_bindingMutex for as long as the accessor is in use.
double CDistance::ValueAt(const CSignalDataAccessor<double>& accessor, int index, double fallback)
{
    const CDataVectorBuffer* buffer = accessor.GetBuffer();
    if (buffer == nullptr)
        return fallback;
    const int first = buffer->GetFirst();
    // A first index of -1 means that the buffer holds no record. Otherwise both ends are tested,
    // because old records leave the ring while new ones arrive.
    if (first == -1 || index < first || index > buffer->GetLast())
        return fallback;
    // The record may leave the ring between the check and the read; the accessor then answers nothing.
    return accessor.Get(index, fallback);
}

double CDistance::GetKmAtSample() const
{
    std::lock_guard<std::mutex> guard(m_bindingMutex);
    // A sample index of -1 or 0 gives a record before the first one, so the start km is returned
    // until a step has been completed.
    return ValueAt(m_kmAccessor, GetSampleIndex() - 1, GetStartKm());
}

double CDistance::GetTrackAtSample() const
{
    std::lock_guard<std::mutex> guard(m_bindingMutex);
    // Unlike the kilometre value, this one is held at record 0. At sample index 0, with record 0
    // at track 0.25, distance 0.75, start km 12 and direction 1, GetKilometrage gives 12.5.
    return ValueAt(m_trackAccessor, std::max(GetSampleIndex() - 1, 0), 0.0);
}

Poco::Logger& CDistance::GetLogger() const
{
    return Poco::Logger::get("ZavLogger");
}
