// The configuration of one acquisition device (the measuring card, a laser camera, the GPS receiver): its
// kind and name, how it is reached, how fast it samples, whether it is enabled or simulated, the ring
// buffers its thread fills and the layout of its raw record. The trolley creates every device with its
// built-in defaults; loading cfg_zav.xml replaces the connection and the sampling settings from the
// device's ConnectionInfo element, and header.xml gets the same element back.
#pragma once

#include "ConnectionType.h"

#include "core/ObjectCollection.h"

#include <pugixml.hpp>

#include <atomic>
#include <memory>
#include <string>

class CDataVectorBuffer;
class CDataVectorInfo;

class CDevice {
public:
    CDevice();
    virtual ~CDevice();

    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // Clears the texts, the sampling values, the connection (which the device owns) and the layout link.
    virtual void Reset();
    virtual void Init(const std::string& deviceType, const std::string& name, const std::string& type,
                      const std::string& samplingDomain, const std::string& samplingUnits, double samplingValue);
    virtual void ReadXml(const pugi::xml_node& node, const std::string& context);
    // The ConnectionInfo element for header.xml; empty without connection.
    virtual std::string WriteXml() const;
    virtual CConnectionType* GetConnection() const { return m_connection.get(); }
    virtual std::string GetName() const { return m_name; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetBufferCapacity(int capacity) { m_buffers.SetCapacity(capacity); }
    virtual int GetBufferCount() const { return m_buffers.count; }
    // Raises ZavCollectionException when the list is full.
    virtual void AddBuffer(CDataVectorBuffer* buffer) { m_buffers.Add(buffer); }
    // Null outside 0 .. count - 1.
    virtual CDataVectorBuffer* GetBuffer(int index) const { return m_buffers.GetAt(index); }
    virtual const CObjectCollection<CDataVectorBuffer>& GetBuffers() const { return m_buffers; }
    virtual void SetDataLayout(CDataVectorInfo* layout) { m_dataLayout = layout; }
    virtual CDataVectorInfo* GetDataLayout() const { return m_dataLayout; }
    // Bytes of one record of the data layout.
    virtual int GetSampleSize() const;
    virtual void SetSimulated(bool simulated) { m_simulated = simulated; }
    virtual bool IsSimulated() const { return m_simulated; }
    // Written by the device's own thread, read by others.
    virtual void SetSimulating(bool simulating) { m_simulating = simulating; }
    virtual bool IsSimulating() const { return m_simulating; }

    const std::string& GetDeviceType() const { return m_deviceType; }
    // The connection keyword: "RS232", "ETH", "SIMULFUNC" or "SIMULFILE".
    const std::string& GetType() const { return m_type; }
    const std::string& GetSamplingDomain() const { return m_samplingDomain; }
    const std::string& GetSamplingUnits() const { return m_samplingUnits; }
    // In the base unit of the sampling units.
    double GetSamplingValue() const { return m_samplingValue; }
    // The rate actually in force on the device; header.xml records it. Written by the device's thread.
    double GetEffectiveSamplingValue() const { return m_effectiveSamplingValue.load(); }
    void SetEffectiveSamplingValue(double value) { m_effectiveSamplingValue.store(value); }
    // Makes the connection the device's: deletes the previous one.
    void SetConnection(const std::string& type, std::unique_ptr<CConnectionType> connection, bool simulated);

private:
    void ReadConnection(const pugi::xml_node& node, const std::string& context);
    void ReadSerial(const pugi::xml_node& node, const std::string& context);
    void ReadEthernet(const pugi::xml_node& node, const std::string& context);
    void ReadSimulationFile(const pugi::xml_node& node, const std::string& context);
    void ReadSampling(const pugi::xml_node& node, const std::string& context);
    std::string WriteConnection() const;

    std::string m_deviceType;
    std::string m_name;
    std::string m_type;
    std::string m_samplingDomain;
    std::string m_samplingUnits;
    double m_samplingValue = 0.0;
    std::atomic<double> m_effectiveSamplingValue{0.0};
    std::unique_ptr<CConnectionType> m_connection;
    bool m_enabled = true;
    bool m_simulated = false;
    std::atomic<bool> m_simulating{false};
    CObjectCollection<CDataVectorBuffer> m_buffers;
    CDataVectorInfo* m_dataLayout = nullptr;
};
