// Turns the raw GPS fix that every record carries (the newest receiver record at the time the record was
// made) into geographic values: latitude and longitude from the NMEA form ddmm.mmmm x 10^7 into decimal
// degrees, and the altitude from metres x 10^7 into metres. Records between two fixes carry the same fix
// and get the same values; the module works on one record at a time and does not blend fixes.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"

#include <cstdint>
#include <string>

class CGPSInterpolateModule : public CDataModule {
public:
    // Base reset; all seven names empty.
    void Reset() override;
    // Binds the seven signals in the order of SetSignals; a missing signal or one of another value type
    // makes the binding fail.
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& counter, const std::string& rawLatitude,
                            const std::string& rawLongitude, const std::string& rawAltitude,
                            const std::string& latitude, const std::string& longitude, const std::string& altitude);
    // Whole degrees plus minutes / 60; negative values mirror positive ones.
    virtual double NmeaToDegrees(int64_t raw) const;
    virtual double RawToMetres(int64_t raw) const;

protected:
    bool ProcessData(int recordIndex) override;

private:
    CModuleSignalSlot<int> m_counter;
    CModuleSignalSlot<int64_t> m_rawLatitude;
    CModuleSignalSlot<int64_t> m_rawLongitude;
    CModuleSignalSlot<int64_t> m_rawAltitude;
    CModuleSignalSlot<double> m_latitude;
    CModuleSignalSlot<double> m_longitude;
    CModuleSignalSlot<double> m_altitude;
};
