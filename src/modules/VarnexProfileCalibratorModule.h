// Laser profile calibration: turns the raw range profile of one laser profile camera into the calibrated
// cross-section of the power rail. Each column i with range r becomes a point (Y, Z) from two bivariate
// cubic polynomials in i and r, rotated by the mounting angle alfa0 and moved by (Y0, Z0), all taken from
// the profile-table calibration of the camera channel. A column without reading (range 0), or every column
// while the laser is off, gives NaN. The calibrated profile is stored split: all Y values, then all Z.
#pragma once

#include "processing/DataModule.h"
#include "processing/ModuleSignalSlot.h"

#include <cstdint>
#include <string>
#include <vector>

class CVarnexProfileCalibratorModule : public CDataModule {
public:
    // The polynomial uses the first ten rows of the profile table.
    static constexpr int kCoefficientRows = 10;

    CVarnexProfileCalibratorModule() = default;
    ~CVarnexProfileCalibratorModule() override;

    void Reset() override;
    void Start() override;
    void Stop() override;
    void Process() override;

    virtual void SetSignals(const std::string& raw, const std::string& calibrated, const std::string& laserOff);
    bool ProcessData(int recordIndex) override;
    // Reads angle, offsets and coefficient table from the raw-profile channel's profile-table calibration.
    virtual void LoadCalibration();
    // The pure computation for n columns; needs a loaded calibration.
    virtual void CalibrateProfile(const uint16_t* raw, int n, double* yOut, double* zOut, bool laserOff) const;
    virtual void FreeCalibration();
    virtual void Dump(int recordIndex, const uint16_t* raw, const double* yThenZ, int n, bool laserOff);

    bool HasCalibration() const { return m_table != nullptr; }

private:
    CModuleSignalSlot<unsigned short> m_raw;
    CModuleSignalSlot<signed char> m_laserOff;
    CModuleSignalSlot<double> m_calibrated;
    // Column by column: [[cos a, -sin a], [sin a, cos a]].
    double m_rotation[4] = {1.0, 0.0, -0.0, 1.0};
    double m_y0 = 0.0;
    double m_z0 = 0.0;
    // 2 m entries for m table rows: entry 2j the y coefficient j, entry 2j+1 the z coefficient j.
    double* m_table = nullptr;
    int m_tableRows = 0;
    bool m_dump = false;
    // Record values are packed without regard to alignment; the profile is worked on in these copies,
    // sized once per start.
    std::vector<uint16_t> m_rawValues;
    std::vector<double> m_profileValues;
};
