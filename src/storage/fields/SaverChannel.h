// The channel file "Channel_<segment>_<channel>.dat" of one channel: per stored step one record of the
// channel's raw values from the step record, converted from the channel's raw type into the raw type that
// byte 0 of the SaveMask names (block channels are copied byte for byte).
#pragma once

#include "SaverField.h"

class CChannel;

class CSaverChannel : public CSaverField {
public:
    ~CSaverChannel() override;

    // The field takes the raw part of the signal's data handler and the channel's name.
    void Init(CSaver* saver, CSignal* signal) override;
    void Reset() override;
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    void CreateFile() override;
    // Archive code := bits 0-7.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override;
    int32_t GetTypeSize() const override;
    // Without a segment for the signal: ZavSaverException "Error: cannot find Segment for Channel (%s->%s)!".
    void MakeFileName() override;

    CChannel* GetChannel() const { return m_channel; }

private:
    CChannel* m_channel = nullptr;
};
