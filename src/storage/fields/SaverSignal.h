// The signal file "Signal_<symbol>.dat" of one signal: per stored step one record of the signal's values,
// converted from the signal's own value type into the value type that byte 1 of its SaveMask names.
#pragma once

#include "SaverField.h"

class CSaverSignal : public CSaverField {
public:
    ~CSaverSignal() override;

    void Init(CSaver* saver, CSignal* signal) override;
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    // Writes the head as a signal file; nothing when the archive code is 0.
    void CreateFile() override;
    // Archive code := bits 8-15.
    void SetSaveMask(int32_t word) override;
    std::string GetTypeName() const override;
    int32_t GetTypeSize() const override;
    void MakeFileName() override;
    // Rewrites the stored record of that index in place with the values of the record.
    virtual void SaveSingle(CDataVector* record, int recordIndex);

protected:
    // Converts the signal's values of the record into the record buffer; false when the values do not lie
    // inside the record.
    bool ConvertRecord(const CDataVector& record);
};
