// A signal that the measurement kept only as its channel's raw values: its values are not stored, but the
// core made them from the raw values through the channel's calibration after each step, and so does this
// field, once the channel field it is bound to has read the raw values into the record. The calibration is
// the one the measurement's header records, so a stored measurement shows what the live core showed.
#pragma once

#include "LoaderSignalVirtual.h"

class CLoaderSignalCalibrated : public CLoaderSignalVirtual {
public:
    // Calibrates the record's raw values when the bound channel field holds the file record.
    bool Load(CDataVector* record, int fileRecordIndex) override;
    // Calibrates the raw values that the channel field read last, when it reads a file.
    bool LoadNext(CDataVector* record) override;

private:
    void Calibrate(CDataVector* record);
};
