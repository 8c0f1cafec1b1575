// A signal whose values share the place of its channel's raw values in the step record: it reads no file
// of its own, since the channel field that it is bound to fills that place. It holds a record exactly when
// that channel field does.
#pragma once

#include "LoaderSignal.h"

class CLoaderChannel;

class CLoaderSignalVirtual : public CLoaderSignal {
public:
    void Reset() override;
    // True when the bound channel field holds the file record.
    bool Load(CDataVector* record, int fileRecordIndex) override;
    bool LoadNext(CDataVector* record) override;
    void Close() override {}
    // Record count := the bound channel field's.
    void Open() override;
    bool LoadItem(CDataVector* record, int element) override;
    // Reads the channel's file, through the bound channel field.
    bool ReadsStoredFile() const override;
    bool ReadsSignalFile() const override { return false; }

    void SetChannelField(CLoaderChannel* channelField) { m_channelField = channelField; }
    CLoaderChannel* GetChannelField() const { return m_channelField; }

private:
    CLoaderChannel* m_channelField = nullptr;
};
