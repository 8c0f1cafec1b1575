// A segment groups the processing domains of one measured object (the trolley has one, named like its
// system, "TVK") with the calibration entry in force, the resampling settings of its domains and its own
// constants and variables. The data model drives the measurement's life cycle through its segments, and a
// segment passes every call on to its domains in order. It reads its Segment element from cfg_zav.xml or
// header.xml and writes it back into header.xml, with the used calibration entry as the only one.
//
// The segment owns neither its domains nor its variables: the data model and its chain keep them.
#pragma once

#include "SegmentBase.h"

#include "core/ObjectCollection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace Poco {
class Logger;
}

class CDataModelAccess;
class CDomainBase;
class CVariable;

class CSegment : public CSegmentBase {
public:
    static constexpr int kVariableCapacity = 100;

    CSegment();
    ~CSegment() override;

    CSegment(const CSegment&) = delete;
    CSegment& operator=(const CSegment&) = delete;

    // Keeps the name; empties everything else.
    void Reset() override;
    // Logical OR of the domains' results: true when at least one domain produced a record.
    bool Process() override;
    // Whether any domain is behind its devices.
    bool IsBehind() const override;
    void Pause() override;
    void Resume() override;
    void Rewrite() override;
    virtual void Init(const std::string& name, CDataModelAccess* dataModel, int domainCapacity);
    // readConstants: read the segment's own Constants (cfg_zav.xml, or any file in EVAL mode).
    virtual void ReadXml(const pugi::xml_node& node, const std::string& context, bool readConstants);
    virtual std::string WriteXml() const;
    // Raises ZavCollectionException when the list is full.
    virtual void AddDomain(CDomainBase* domain);
    virtual void Start();
    virtual void Stop();
    virtual void Open();
    virtual void Close();
    virtual std::string GetName() const { return m_name; }
    virtual void SetLogger(Poco::Logger* logger) { m_logger = logger; }
    // "ZavLogger" unless another was set.
    virtual Poco::Logger* GetLogger();

    const std::string& GetUsedCalibration() const { return m_usedCalibration; }
    const std::string& GetDate() const { return m_date; }
    const std::string& GetNote() const { return m_note; }
    const std::string& GetDeviceSN() const { return m_deviceSN; }
    int32_t GetIrcPosition() const { return m_ircPosition; }
    int32_t GetIrcOrientation() const { return m_ircOrientation; }
    int32_t GetDornVersion() const { return m_dornVersion; }
    CObjectCollection<CVariable>& GetVariables() { return m_variables; }
    const CObjectCollection<CVariable>& GetVariables() const { return m_variables; }
    const CObjectCollection<CDomainBase>& GetDomains() const { return m_domains; }
    CDataModelAccess* GetDataModel() const { return m_dataModel; }

    // Why the loader of cfg_zav.xml would refuse a calibration entry whose Note holds this text once the
    // core has written it; empty when it loads.
    static std::string CalibrationNoteFault(const std::string& note);

private:
    static std::string ReadCalibrationNote(const pugi::xml_node& entry, const std::string& context);
    template <typename Call>
    void ForEachDomain(Call call) const;
    void ReadCalibrationEntry(const pugi::xml_node& entry, const std::string& context);
    void ReadResamplingSignals(const pugi::xml_node& setting, const std::string& context);
    void ReadVariables(const pugi::xml_node& node, const std::string& context, bool readConstants);
    CDomainBase* FindDomain(const std::string& name) const;
    std::string WriteSignals() const;
    std::string WriteChannels() const;

    std::string m_name;
    std::string m_usedCalibration;
    std::string m_date;
    std::string m_note;
    std::string m_deviceSN;
    int32_t m_ircPosition = 0;
    int32_t m_ircOrientation = 0;
    int32_t m_dornVersion = 1;
    CObjectCollection<CVariable> m_variables;
    CObjectCollection<CDomainBase> m_domains;
    Poco::Logger* m_logger = nullptr;
    CDataModelAccess* m_dataModel = nullptr;
};
