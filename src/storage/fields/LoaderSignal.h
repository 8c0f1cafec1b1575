// Reads a signal file "Signal_<symbol>.dat" back into the signal's values of step records, converting
// the stored value type (from the head) into the signal's own value type.
#pragma once

#include "LoaderField.h"

class CLoaderSignal : public CLoaderField {
public:
    ~CLoaderSignal() override;

    void Init(CLoader* loader, CSignal* signal) override;
    // Reads the file's record k (true at once when the archive code is 0).
    bool Load(CDataVector* record, int fileRecordIndex) override;
    // Reads the next record in file order.
    bool LoadNext(CDataVector* record) override;
    void Close() override;
    // Opens the file and checks its head; failures raise ZavLoaderException
    // "Loader - start - incorrect inicialization!" with the cause nested.
    void Open() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override;
    bool CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode, int32_t& recordSize,
                     int32_t& elementSize, int32_t& recordCount, std::string& error) override;
    virtual std::string GetTypeName() const;
    virtual int32_t GetTypeSize() const;
    // Reads one stored element into element i of the signal's values.
    virtual bool LoadItem(CDataVector* record, int element);

protected:
    bool LoadElements(CDataVector* record);
};
