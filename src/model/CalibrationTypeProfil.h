// The base of the laser profile calibrations: they carry a table and constants for the laser profile
// calibration, which parses the table with ParseTab and gives its rows their meaning. They convert no
// values themselves, so every ToReal refuses.
#pragma once

#include "CalibrationType.h"

#include <string>
#include <vector>

class CCalibrationTypeProfil : public CCalibrationType {
public:
    void Reset() override { m_table.clear(); }
    void ToReal(void* value, uint32_t valueSize, int32_t valueType, const void* raw, uint32_t rawSize,
                int32_t rawType) override;
    double ToReal(double raw) override;
    double ToReal(int64_t raw) override;
    double ToReal(uint16_t raw) override;
    virtual void SetTable(const std::string& table) { m_table = table; }
    virtual std::string GetTable() const { return m_table; }

    // One row per non-empty line, two numbers per row separated by blanks or tabs. A row of any other
    // shape raises "CalibrationTypeProfil::ParseTab - invalid table format"; the rows before it stay.
    static void ParseTab(const std::string& table, std::vector<double>& firstColumn,
                         std::vector<double>& secondColumn);
    // What is wrong with the first number of the table's rows that is not wholly a finite one, or that
    // underflows ("'1e400' is not a finite number"), as a configuration's numbers are read; empty when none is.
    // The rows' shape is left to ParseTab.
    static std::string FirstNumberNotWhole(const std::string& table);

private:
    std::string m_table;
};
