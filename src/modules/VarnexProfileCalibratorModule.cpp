/*
 * Turns each record's raw ranges into calibrated points and writes them back into the same record.
 * SetSignals names the signals, and Start binds them, sizes the working arrays and loads the
 * calibration, in that order, because each step needs the one before. ProcessData then copies the
 * ranges out, lets CalibrateProfile fill the working profile, copies it into the record and marks
 * the record as written. The coefficient table is an owned array that lives from LoadCalibration
 * to the next FreeCalibration.
 */
#include "VarnexProfileCalibratorModule.h"

#include "ModuleTextFile.h"

#include "model/CalibrationTypeProfilTab.h"
#include "model/Channel.h"
#include "processing/ModuleDump.h"

#include <Poco/Format.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
const std::string kModuleName = "VarnexProfileCalibratorModule";
}

CVarnexProfileCalibratorModule::~CVarnexProfileCalibratorModule()
{
    FreeCalibration();
}

void CVarnexProfileCalibratorModule::Reset()
{
    CDataModule::Reset();
    m_dump = false;
    m_raw.SetSymbol("");
    m_calibrated.SetSymbol("");
    m_laserOff.SetSymbol("");
}

void CVarnexProfileCalibratorModule::SetSignals(const std::string& raw, const std::string& calibrated,
                                                const std::string& laserOff)
{
    m_raw.SetSymbol(raw);
    m_calibrated.SetSymbol(calibrated);
    m_laserOff.SetSymbol(laserOff);
    // The table belongs to the channel of the previous raw signal, so it goes with the old names.
    // Until the next Start loads a new one, CalibrateProfile answers NaN for every column.
    FreeCalibration();
}

void CVarnexProfileCalibratorModule::Start()
{
    RunWrapped(kModuleName + "::Start", [this] {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpVarnexProfileCalibratorModule);
        m_raw.Bind(*m_dataModel, m_buffer, CModuleSignalSlot<unsigned short>::MissingSignal::Raise);
        m_laserOff.Bind(*m_dataModel, m_buffer, CModuleSignalSlot<signed char>::MissingSignal::Raise);
        m_calibrated.Bind(*m_dataModel, m_buffer, CModuleSignalSlot<double>::MissingSignal::Raise);
        // The value counts come from the bound signals, so sizing has to follow Bind. The profile
        // array takes the full calibrated count, which is two values per raw column.
        m_rawValues.assign(static_cast<size_t>(m_raw.GetValueCount()), 0);
        m_profileValues.assign(static_cast<size_t>(m_calibrated.GetValueCount()), 0.0);
        // The calibration is reached through the channel of the bound raw signal, so this cannot
        // move ahead of m_raw.Bind.
        LoadCalibration();
    });
}

void CVarnexProfileCalibratorModule::Stop()
{
    // Records still waiting are calibrated before the module stops.
    RunWrapped(kModuleName + "::Stop", [this] { ProcessPendingRecords(); });
}

void CVarnexProfileCalibratorModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

void CVarnexProfileCalibratorModule::LoadCalibration()
{
    // Dropping the old table first means that an exception further down leaves HasCalibration
    // false instead of keeping coefficients from an earlier start.
    FreeCalibration();
    CChannel* channel = m_raw.GetSignal() != nullptr ? m_raw.GetSignal()->GetChannel() : nullptr;
    // The cast gives null for a calibration of another type, so a missing signal, a missing
    // channel, a missing calibration and a wrong type all end in the same exception.
    auto* calibration =
        channel != nullptr ? dynamic_cast<CCalibrationTypeProfilTab*>(channel->GetCalibration()) : nullptr;
    // Without the angle, both offsets and ten coefficient pairs no profile can be computed; refusing here
    // keeps a measurement from running with profiles of made-up numbers.
    if (calibration == nullptr)
        throw ZavDataModuleException(
            Poco::format("VarnexProfileCalibratorModule::LoadCalibration - signal '%s' has no profile table "
                         "calibration!",
                         m_raw.GetSymbol()),
            1);
    // The angle goes straight into cos and sin, so it is in radians. A quarter turn gives the
    // entries 0, 1, -1, 0, which carries the polynomial result (1, 0) to (0, 1).
    const double alfa = calibration->GetAlfa0();
    m_rotation[0] = std::cos(alfa);
    m_rotation[1] = std::sin(alfa);
    m_rotation[2] = -std::sin(alfa);
    m_rotation[3] = std::cos(alfa);
    m_y0 = calibration->GetY0();
    m_z0 = calibration->GetZ0();

    std::vector<double> yColumn;
    std::vector<double> zColumn;
    CCalibrationTypeProfil::ParseTab(calibration->GetTable(), yColumn, zColumn);
    // Further lines are accepted and stored, but the polynomial reads just the first
    // kCoefficientRows of them.
    if (yColumn.size() < static_cast<size_t>(kCoefficientRows))
        throw ZavDataModuleException(
            Poco::format("VarnexProfileCalibratorModule::LoadCalibration - profile table of '%s' has %z lines, "
                         "%d needed!",
                         m_raw.GetSymbol(), yColumn.size(), kCoefficientRows),
            1);
    m_tableRows = static_cast<int>(yColumn.size());
    m_table = new double[2 * yColumn.size()];
    for (size_t j = 0; j < yColumn.size(); ++j) {
        m_table[2 * j] = yColumn[j];
        m_table[2 * j + 1] = zColumn[j];
    }
}

void CVarnexProfileCalibratorModule::FreeCalibration()
{
    // Deleting null does nothing and the pointer is cleared afterwards, so repeated calls from
    // SetSignals, LoadCalibration and the destructor are harmless.
    delete[] m_table;
    m_table = nullptr;
    m_tableRows = 0;
}

void CVarnexProfileCalibratorModule::CalibrateProfile(const uint16_t* raw, int n, double* yOut, double* zOut,
                                                      bool laserOff) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int column = 0; column < n; ++column) {
        const double r = static_cast<double>(raw[column]);
        // Range 0 means no reading. Without this test the polynomial would still give a
        // plausible-looking point for it, made from the column number and the constant term.
        if (r > 0.0 && !laserOff && m_table != nullptr) {
            const double i = static_cast<double>(column);
            const double i2 = i * i;
            const double i3 = i2 * i;
            const double r2 = r * r;
            // This order fixes the meaning of the table rows: row 0 multiplies the cubed column
            // and row 9 is the constant. Column 2 with range 3 gives 8, 27, 12, 18, 4, 9, 6, 2, 3,
            // 1.
            const double monomials[kCoefficientRows] = {i3, r2 * r, i2 * r, r2 * i, i2, r2, i * r, i, r, 1.0};
            double py = 0.0;
            double pz = 0.0;
            for (int j = 0; j < kCoefficientRows; ++j) {
                py += m_table[2 * j] * monomials[j];
                pz += m_table[2 * j + 1] * monomials[j];
            }
            // The rotation acts on the polynomial result before the offset is added, so Y0 and Z0
            // are measured in the rotated axes.
            yOut[column] = m_y0 + (m_rotation[0] * py + m_rotation[2] * pz);
            zOut[column] = m_z0 + (m_rotation[1] * py + m_rotation[3] * pz);
        } else {
            yOut[column] = nan;
            zOut[column] = nan;
        }
    }
}

bool CVarnexProfileCalibratorModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        const uint8_t* rawAddress = m_raw.Accessor().GetValueAddress(recordIndex, m_raw.GetValueSize());
        uint8_t* profileAddress = m_calibrated.Accessor().GetValueAddress(recordIndex, m_calibrated.GetValueSize());
        signed char laserOffValue = 0;
        if (rawAddress == nullptr || profileAddress == nullptr || !m_laserOff.Accessor().Read(recordIndex, laserOffValue))
            throw Poco::RuntimeException("Invalid data handler!");
        const int n = m_raw.GetValueCount();
        // The working arrays were sized from these two counts, and the copies below move n ranges
        // and 2n doubles. A raw signal of 1000 columns therefore needs a calibrated signal of 2000
        // values.
        if (n != m_calibrated.GetValueCount() / 2)
            throw ZavDataModuleException(
                Poco::format("Invalid data sizes Prf='%s', Profile='%s'!", m_raw.GetSymbol(), m_calibrated.GetSymbol()));
        const bool laserOff = laserOffValue != 0;
        std::memcpy(m_rawValues.data(), rawAddress, static_cast<size_t>(n) * sizeof(uint16_t));
        // Passing the start of the second half as the z output produces the split layout without a
        // rearranging step.
        CalibrateProfile(m_rawValues.data(), n, m_profileValues.data(), m_profileValues.data() + n, laserOff);
        std::memcpy(profileAddress, m_profileValues.data(), static_cast<size_t>(2 * n) * sizeof(double));
        if (m_dump)
            Dump(recordIndex, m_rawValues.data(), m_profileValues.data(), n, laserOff);
        // Marking comes last, so a record whose calibration or dump throws is not reported as
        // written.
        m_calibrated.Accessor().MarkWritten(recordIndex);
        return true;
    });
}

void CVarnexProfileCalibratorModule::Dump(int recordIndex, const uint16_t* raw, const double* yThenZ, int n,
                                          bool laserOff)
{
    // The record index is part of the file name request. Each row pairs a raw range with its
    // point, taking z from n places after y.
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, m_calibrated.GetSymbol(), recordIndex));
    file << "Input : pPrf     = " << m_raw.GetSymbol() << "\n";
    file << "Input : LaserOff = " << m_laserOff.GetSymbol() << " = " << (laserOff ? 1 : 0) << "\n";
    file << "Output: Profile  = " << m_calibrated.GetSymbol() << "\n";
    file << "=================================\n";
    file << "I\tpPrf\tProfile Y\tProfile Z\n";
    for (int i = 0; i < n; ++i)
        file << i << "\t" << static_cast<int>(raw[i]) << "\t" << yThenZ[i] << "\t" << yThenZ[n + i] << "\n";
    file.Close();
}
