// One named quantity of the measurement: a calibrated raw value of a device channel or a value computed by
// a processing module. It carries its symbol (the key everything else finds it by), the device and channel
// that feed it, its value type and aggregation, the masks and flags that the resamplers, savers and
// calibration read, the archives its files go into, and the data handler that knows where its values sit
// in a record. The trolley builds the catalogue; cfg_zav.xml configures it and header.xml gets it back.
#pragma once

#include "SignalDataHandler.h"

#include "core/ObjectCollection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

class CChannel;
class CDevice;

// The files a signal is stored in.
enum SignalFileKind : int32_t {
    SIGNAL_FILE_CHANNEL = 0,
    SIGNAL_FILE_DATA = 1,
    SIGNAL_FILE_TEXT = 2,
};

class CSignal {
public:
    CSignal();
    virtual ~CSignal();

    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;

    // Clears everything but the signal data type and the calibrate flag, and makes a new empty data handler.
    virtual void Reset();
    // Stores the catalogue entry, then links the device and channel that it names; ArchiveChan and
    // ArchiveTxt are not touched.
    virtual void Init(const std::string& device, const std::string& channelSource, const std::string& archive,
                      const std::string& symbol, const std::string& shortcut, const std::string& name,
                      const std::string& unit, int32_t channelNumber, int32_t valueType, int32_t aggregation,
                      int32_t saveMask, int16_t zero, bool calibrate, const CObjectCollection<CDevice>* devices,
                      const CObjectCollection<CChannel>* channels, int32_t signalDataType);
    // The settings beyond the channel link are read from every file and applied only by a full read (cfg_zav.xml,
    // or any file in EVAL mode).
    virtual void ReadXml(const pugi::xml_node& node, const std::string& context,
                         const CObjectCollection<CDevice>* devices, const CObjectCollection<CChannel>* channels,
                         bool full);
    // The Signal element for header.xml; empty while unconfigured.
    virtual std::string WriteXml() const;
    virtual void SetUnconfigured(bool unconfigured) { m_unconfigured = unconfigured; }
    virtual bool IsUnconfigured() const { return m_unconfigured; }
    virtual std::string GetSymbol() const { return m_symbol; }
    virtual CChannel* GetChannel() const { return m_channel; }
    virtual bool HasChannel() const { return m_channel != nullptr; }
    // True when the calculated value overwrites the raw value in the record.
    virtual bool IsValueInRawPlace() const;
    virtual void InitDataHandler(int32_t rawOffset, int32_t rawSize, int32_t valueOffset, int32_t valueSize);
    virtual CSignalDataHandler* GetDataHandler() const { return m_dataHandler.get(); }
    virtual std::string GetSignalFileName() const;
    // Empty for a signal without channel.
    virtual std::string GetChannelFileName(const std::string& prefix) const;
    virtual std::string GetTextFileName() const;
    // The index-th name of the file kind's archive list; empty outside the list.
    virtual std::string GetArchiveName(int index, int fileKind) const;
    virtual int GetArchiveCount(int fileKind) const;
    virtual std::string GetFileName(int fileKind, const std::string& prefix) const;
    virtual bool IsInArchive(const std::string& name, int fileKind) const;
    virtual std::string GetArchiveList(int fileKind) const;

    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetChanSource() const { return m_chanSource; }
    const std::string& GetShortcut() const { return m_shortcut; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetUnit() const { return m_unit; }
    int32_t GetChanNum() const { return m_chanNum; }
    int32_t GetRawDataType() const { return m_rawDataType; }
    int32_t GetValueType() const { return m_valueType; }
    int32_t GetAggregation() const { return m_aggregation; }
    void SetAggregation(int32_t aggregation) { m_aggregation = aggregation; }
    int32_t GetSignalDataType() const { return m_signalDataType; }
    int32_t GetSaveMask() const { return m_saveMask; }
    int32_t GetAndMask() const { return m_andMask; }
    void SetAndMask(int32_t andMask) { m_andMask = andMask; }
    int16_t GetZero() const { return m_zero; }
    bool GetCalibrateFlag() const { return m_calibrate; }
    CDevice* GetDevice() const { return m_device; }

private:
    void LinkDevice(const CObjectCollection<CDevice>* devices);
    void LinkChannel(const CObjectCollection<CChannel>* channels);
    void ReadChannelLink(const pugi::xml_node& node, const std::string& context,
                         const CObjectCollection<CChannel>* channels);
    // What a Signal element sets beyond the channel link; what it leaves out keeps the signal's value.
    struct S_Settings {
        std::string name;
        std::string archiveChan;
        std::string archive;
        std::string archiveTxt;
        int32_t saveMask = 0;
        int32_t andMask = -1;
        int16_t zero = 0;
        int32_t aggregation = 2;
    };
    S_Settings ReadSettings(const pugi::xml_node& node, const std::string& context) const;
    int32_t ReadAggregation(const pugi::xml_node& node, const std::string& context) const;
    void ApplySettings(const S_Settings& settings);

    std::string m_deviceName;
    std::string m_chanSource;
    std::string m_archiveChan;
    std::string m_archive;
    std::string m_archiveTxt;
    std::string m_symbol;
    std::string m_shortcut;
    std::string m_name;
    std::string m_unit;
    int32_t m_chanNum = 0;
    int32_t m_rawDataType = 0;
    int32_t m_valueType = 0;
    int32_t m_aggregation = 2;
    int32_t m_signalDataType = 0;
    int32_t m_saveMask = 0;
    int32_t m_andMask = -1;
    int16_t m_zero = 0;
    bool m_calibrate = false;
    bool m_unconfigured = true;
    CDevice* m_device = nullptr;
    CChannel* m_channel = nullptr;
    std::unique_ptr<CSignalDataHandler> m_dataHandler;
};
