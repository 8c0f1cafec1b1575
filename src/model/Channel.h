// One raw input of a device (an analogue input, an encoder counter, a digital input or output of the card,
// or a raw value of another device), identified by device, channel source and number, with the raw data
// type in which the device delivers it and the calibration that turns it into a physical value. The
// channels of a segment's used calibration are read from cfg_zav.xml and written into header.xml.
#pragma once

#include "CalibrationType.h"

#include "core/ObjectCollection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

class CDevice;

// A channel's key, "%s_%s_%03d": BRX01, ad, 7 gives BRX01_ad_007.
std::string FormatChannelName(const std::string& deviceName, const std::string& channelSource, int number);

// Whether a <Channel> element of a calibration entry gives its channel a calibration: one whose mode is neither
// "None" nor empty. One that does not leaves the calibration an earlier element of the same file gave.
bool GivesCalibration(const pugi::xml_node& channelElement);
// Whether it gives its channel the k and q of a linear calibration: only an element whose mode is "KQ" is read
// for them.
bool GivesKQ(const pugi::xml_node& channelElement);

// What a channel converts its raw values with: the mode it settled on (which header.xml records) and its
// calibration object, none for a channel that converts nothing.
struct S_ChannelSetting {
    std::string mode;
    std::shared_ptr<CCalibrationType> calibration;
};

class CChannel {
public:
    CChannel();
    virtual ~CChannel();

    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // Clears texts, numbers, the device link and the calibration (which the channel owns).
    virtual void Reset();
    // Raises ZavCfgException "Channel(%s, %s, %d) - init - use unknown device!" when no device of the list
    // has that name. The calibration is not touched. The default mode is the one the core itself gives the
    // channel (empty for a channel a configuration creates): every whole load starts the channel from it.
    virtual void Init(const std::string& deviceName, const std::string& channelSource, const std::string& defaultMode,
                      int16_t channelNumber, int32_t rawDataType, const CObjectCollection<CDevice>& devices);
    // The numbers are read as the file in reading takes them (XmlCfg::NumbersOf): a configuration's k and q must
    // be finite, a stored header.xml's are taken as the measurement recorded them.
    // The channel takes what the element gives on top of what it holds; a failed read keeps the mode it settled on
    // and the calibration before it.
    virtual void ReadXml(const pugi::xml_node& node, const std::string& context,
                         const CObjectCollection<CDevice>* devices);
    // What the core itself gives the channel: its default mode, no calibration.
    S_ChannelSetting BuiltIn() const { return {m_defaultMode, nullptr}; }
    // Applies one Channel element to a setting of this channel as ReadXml applies it to the channel itself: the
    // mode settled against the setting's, the calibration the element makes, or the setting's own where it makes
    // none. A failure leaves the setting's mode settled and its calibration as it was.
    void ReadInto(S_ChannelSetting& setting, const pugi::xml_node& node, const std::string& context) const;
    // The channel converts with the setting from now on: its calibration is replaced in one step, never leaving the
    // channel without one between the old and the new.
    void Take(const S_ChannelSetting& setting);
    // The Channel element for header.xml, with the mode and values of the calibration the channel holds; without
    // one, the mode the channel settled on alone. Empty for a channel without either.
    virtual std::string WriteXml() const;
    virtual void SetDataType(int32_t rawDataType) { m_rawDataType = rawDataType; }
    virtual std::string GetName() const { return m_name; }
    // For the thread that loads the configuration, or one that it cannot load under: the data thread, and
    // whoever holds the data model's lock.
    virtual CCalibrationType* GetCalibration() const { return m_calibration.get(); }
    // For any other thread (a GUI connection reading k and q): the calibration stays alive while it is held,
    // even when a reload of the configuration replaces it meanwhile.
    std::shared_ptr<CCalibrationType> ShareCalibration() const { return std::atomic_load(&m_calibration); }

    CDevice* GetDevice() const { return m_device; }
    const std::string& GetDeviceName() const { return m_deviceName; }
    const std::string& GetChanSource() const { return m_chanSource; }
    const std::string& GetMode() const { return m_mode; }
    int16_t GetChanNum() const { return m_chanNum; }
    int32_t GetDataType() const { return m_rawDataType; }
    // Replaces the calibration; the previous one is deleted once no other thread holds it.
    void SetCalibration(std::unique_ptr<CCalibrationType> calibration);

private:
    static std::string SettleMode(const pugi::xml_node& node, const std::string& context, const std::string& fallback);
    static std::unique_ptr<CCalibrationType> ReadCalibration(const pugi::xml_node& node, const std::string& context,
                                                             const std::string& mode);
    // A calibration's mode keyword and its value lines; both empty for none.
    struct S_WrittenCalibration {
        std::string mode;
        std::string lines;
    };
    static S_WrittenCalibration WriteCalibration(const CCalibrationType* calibration);

    CDevice* m_device = nullptr;
    std::string m_name;
    std::string m_deviceName;
    std::string m_chanSource;
    std::string m_mode;
    std::string m_defaultMode;
    int16_t m_chanNum = 0;
    int32_t m_rawDataType = 0;
    // Replaced only through the atomic operations of std::shared_ptr: other threads share it meanwhile.
    std::shared_ptr<CCalibrationType> m_calibration;
};
