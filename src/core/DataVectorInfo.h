// The layout of one kind of record: the data handlers whose raw and value blocks make up the record, in
// order, and the size of the record's payload. The list does not own the handlers.
#pragma once

#include "DataHandler.h"
#include "ObjectCollection.h"

#include <string>

class CDataVectorInfo {
public:
    CDataVectorInfo() = default;
    virtual ~CDataVectorInfo() = default;

    CDataVectorInfo(const CDataVectorInfo&) = delete;
    CDataVectorInfo& operator=(const CDataVectorInfo&) = delete;

    virtual void Init(int capacity, int recordSize);
    virtual void Clear();
    // A full list raises ZavCollectionException "ObjectCollection - collection overflow (size:%ld)".
    virtual void Add(CDataHandler* handler);
    virtual CDataHandler* GetAt(int index) const;
    virtual CDataHandler* FindBySymbol(const std::string& symbol) const;
    virtual CDataHandler* FindByChannelName(const std::string& channelName) const;
    virtual int IndexOfSymbol(const std::string& symbol) const;
    virtual int IndexOfChannelName(const std::string& channelName) const;
    virtual int GetCount() const;
    virtual int GetRecordSize() const;

private:
    CObjectCollection<CDataHandler> m_handlers;
    int m_recordSize = 0;
};
