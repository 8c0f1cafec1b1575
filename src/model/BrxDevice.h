// The measuring card. Its channel sources are "ad" analogue inputs, "irc" encoder counters, "dig" digital
// inputs and "dog" digital outputs. The card's layout names each raw value by the symbol of the signal it
// feeds, so the card counts and lists its channels through the data model's signals; the card thread sends
// the list as the card's multiplexer schema and sizes the stream's records by it.
#pragma once

#include "Device.h"

#include <cstdint>
#include <string>

class CDataModelAccess;

class CBrxDevice : public CDevice {
public:
    // Raises ZavLogicException "BrxDevice - Invalid DataModel handler!" for a null data model.
    virtual void SetDataModel(CDataModelAccess* dataModel);
    virtual CDataModelAccess* GetDataModel() const { return m_dataModel; }
    virtual int CountAdChannels() const { return CountChannels("ad"); }
    virtual int CountIrcChannels() const { return CountChannels("irc"); }
    virtual int CountDigChannels() const { return CountChannels("dig"); }
    virtual int CountDogChannels() const { return CountChannels("dog"); }
    // Bytes of one value of each source in a card sample.
    virtual int GetAdValueSize() const { return 2; }
    virtual int GetIrcValueSize() const { return 2; }
    virtual int GetDigValueSize() const { return 1; }
    virtual int GetDogValueSize() const { return 1; }
    // Writes the channel numbers (low byte) source by source ("ad", "irc", "dig", "dog"); false as soon as
    // max entries are written, true after the last source.
    virtual bool GetChannelList(uint8_t* out, uint8_t max) const;
    // A record on the card's stream: a length byte, the sample bytes and one more byte.
    virtual int GetSampleRecordSize() const { return GetSampleSize() + 2; }
    virtual int GetPacketSize() const { return GetSampleRecordSize() * m_recordsPerPacket; }
    virtual void SetRecordsPerPacket(int recordsPerPacket) { m_recordsPerPacket = recordsPerPacket; }
    virtual int GetRecordsPerPacket() const { return m_recordsPerPacket; }
    // The trolley's model calls the records per packet the card's data-size factor: one value, two names.
    void SetDataSizeFactor(int factor) { SetRecordsPerPacket(factor); }
    int GetDataSizeFactor() const { return GetRecordsPerPacket(); }
    // The signals of the layout fed by this device's channels of that source. A layout symbol that no
    // signal has raises ZavCfgException "BrxDevice - Signal '%s' - unknown".
    virtual int CountChannels(const std::string& source) const;

    // The bytes of one card sample as the card sends it.
    int GetSampleSize() const override;

private:
    // Calls visit with the channel number of every signal of the layout that the source feeds, in layout
    // order, until visit returns false; returns false when it stopped early.
    template <typename Visit>
    bool ForEachChannel(const std::string& source, Visit visit) const;

    CDataModelAccess* m_dataModel = nullptr;
    // One sample record per stream packet until the model says otherwise: a packet is never empty.
    int m_recordsPerPacket = 1;
};
