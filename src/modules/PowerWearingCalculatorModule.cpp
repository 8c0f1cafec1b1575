/*
 * Runs each profile record through a C_PPWCAnalyzer and writes the wear array, reference line,
 * top, side, inclination and wear maximum back to the same record of the output signals.
 * SetSignals and SetConstants only store names; Start resolves them, binds the slots, builds the
 * analyzer and sizes the work arrays that ProcessData reuses for each record. A record's outputs
 * are marked written only after all of them are stored and the optional dump file is closed. Stop
 * works off the pending records before it drops the analyzer, which ProcessData cannot do without.
 */
#include "PowerWearingCalculatorModule.h"

#include "ModuleTextFile.h"

#include "processing/ModuleDump.h"
#include "profile_analysis/PPWCAnalyzer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
const std::string kModuleName = "PowerWearingCalculatorModule";
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies the whole vector into the slot's record; false when the slot gives no address for it. The
// vector must be no longer than the slot's value count, which holds because Start sizes each one
// from its own slot.
bool CopyOut(CModuleSignalSlot<double>& slot, int recordIndex, const std::vector<double>& values)
{
    uint8_t* address = slot.Accessor().GetValueAddress(recordIndex, slot.GetValueSize());
    if (address == nullptr)
        return false;
    std::memcpy(address, values.data(), values.size() * sizeof(double));
    return true;
}
}  // namespace

CPowerWearingCalculatorModule::CPowerWearingCalculatorModule() = default;
CPowerWearingCalculatorModule::~CPowerWearingCalculatorModule() = default;

// Back to an unconfigured module: names, symbols and switches are cleared and the analyzer is
// dropped, so ProcessData raises until the next Start. The options and work arrays stay as they
// are, since Start sets them all anew.
void CPowerWearingCalculatorModule::Reset()
{
    CDataModule::Reset();
    m_rightSide = false;
    m_dump = false;
    for (std::string* name : {&m_areaY1Name, &m_areaZ1Name, &m_areaY2Name, &m_areaZ2Name, &m_referenceRailHeightName,
                              &m_powerRailHeightName})
        name->clear();
    for (auto* slot : {&m_profile, &m_top, &m_side, &m_referenceProfile, &m_wearing, &m_inclination, &m_wearingMax,
                       &m_wearingMaxPoint})
        slot->SetSymbol("");
    m_analyzer.reset();
}

void CPowerWearingCalculatorModule::SetSignals(const std::string& profile, const std::string& top,
                                               const std::string& side, const std::string& referenceProfile,
                                               const std::string& wearing, const std::string& inclination,
                                               const std::string& wearingMax, const std::string& wearingMaxPoint,
                                               bool rightSide)
{
    m_profile.SetSymbol(profile);
    m_top.SetSymbol(top);
    m_side.SetSymbol(side);
    m_referenceProfile.SetSymbol(referenceProfile);
    m_wearing.SetSymbol(wearing);
    m_inclination.SetSymbol(inclination);
    m_wearingMax.SetSymbol(wearingMax);
    m_wearingMaxPoint.SetSymbol(wearingMaxPoint);
    m_rightSide = rightSide;
}

// Takes names of data model variables, not numbers. Their values are read in Start, so a variable
// changed during a run counts only from the next start.
void CPowerWearingCalculatorModule::SetConstants(const std::string& areaY1, const std::string& areaZ1,
                                                 const std::string& areaY2, const std::string& areaZ2,
                                                 const std::string& referenceRailHeight,
                                                 const std::string& powerRailHeight)
{
    m_areaY1Name = areaY1;
    m_areaZ1Name = areaZ1;
    m_areaY2Name = areaY2;
    m_areaZ2Name = areaZ2;
    m_referenceRailHeightName = referenceRailHeight;
    m_powerRailHeightName = powerRailHeight;
}

void CPowerWearingCalculatorModule::Start()
{
    RunWrapped(kModuleName + "::Start", [this] {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpPowerWearingCalculatorModule);
        const double areaY1 = m_dataModel->GetVariableDouble(m_areaY1Name);
        const double areaZ1 = m_dataModel->GetVariableDouble(m_areaZ1Name);
        const double areaY2 = m_dataModel->GetVariableDouble(m_areaY2Name);
        const double areaZ2 = m_dataModel->GetVariableDouble(m_areaZ2Name);
        const double powerRailHeight = m_dataModel->GetVariableDouble(m_powerRailHeightName);
        const double referenceRailHeight = m_dataModel->GetVariableDouble(m_referenceRailHeightName);
        // Bound before the options and work arrays are set up, because their sizes come from the
        // slots' value counts.
        for (auto* slot : {&m_profile, &m_top, &m_side, &m_referenceProfile, &m_wearing, &m_inclination,
                           &m_wearingMax, &m_wearingMaxPoint})
            slot->Bind(*m_dataModel, m_buffer);
        // A fresh object, so nothing of an earlier run remains and the options not assigned below
        // keep their defaults. The member stays in use after the analyzer is built: ProcessData
        // takes the sign of Z from it and Dump prints it.
        m_options = S_PPWCOptions();
        m_options.defaultNumPoints = m_wearing.GetValueCount();
        m_options.isRightSide = m_rightSide;
        m_options.PowerAreaY1 = areaY1;
        m_options.PowerAreaZ1 = areaZ1;
        m_options.PowerAreaY2 = areaY2;
        m_options.PowerAreaZ2 = areaZ2;
        m_options.PowerRailHeight = powerRailHeight;
        m_options.ReferenceRailHeight = referenceRailHeight;
        m_analyzer = std::make_unique<C_PPWCAnalyzer>(m_options);
        // The sizes fixed here bound every later copy: ProcessData and CopyOut take their byte
        // counts from these vectors, so they must not be resized during a run.
        m_profileValues.assign(static_cast<size_t>(m_profile.GetValueCount()), kNaN);
        m_wearingValues.assign(static_cast<size_t>(m_wearing.GetValueCount()), kNaN);
        m_referenceValues.assign(static_cast<size_t>(m_referenceProfile.GetValueCount()), kNaN);
        m_maxPointValues.assign(static_cast<size_t>(m_wearingMaxPoint.GetValueCount()), kNaN);
    });
}

void CPowerWearingCalculatorModule::Stop()
{
    RunWrapped(kModuleName + "::Stop", [this] {
        // Must come before the reset: ProcessData raises when there is no analyzer.
        ProcessPendingRecords();
        m_analyzer.reset();
    });
}

void CPowerWearingCalculatorModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        // Checked first, so that a gap in the records is noticed before any further record is
        // worked on.
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

bool CPowerWearingCalculatorModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        const uint8_t* profileAddress = m_profile.Accessor().GetValueAddress(recordIndex, m_profile.GetValueSize());
        if (profileAddress == nullptr || m_analyzer == nullptr)
            throw Poco::RuntimeException("Invalid data handler!");
        // The analyzer is handed this copy and not the record in the buffer; the dump prints the
        // same copy.
        std::memcpy(m_profileValues.data(), profileAddress, m_profileValues.size() * sizeof(double));
        // The array holds all Y values and then all Z values, so half its length is the number of
        // points: 8 values are 4 points, and point 1 is made of values 1 and 5.
        const int n = m_profile.GetValueCount() / 2;
        // A profile in which nothing is kept leaves every result NaN; that is no failure.
        m_analyzer->LoadProfile(n, m_profileValues.data());

        // The wearing array holds at least the profile's points; what the analysis does not write stays NaN.
        std::fill(m_wearingValues.begin(), m_wearingValues.end(), kNaN);
        m_analyzer->GetWearingArray(m_wearingValues.data(), m_wearing.GetValueCount());
        double reference[4];
        m_analyzer->GetReferenceLine(reference);
        // The line consists of 4 numbers, whatever the signal's length: a signal of 6 values gets
        // NaN in the last two, one of 2 values gets only the first two.
        for (size_t i = 0; i < m_referenceValues.size(); ++i)
            m_referenceValues[i] = i < 4 ? reference[i] : kNaN;

        m_analyzer->AnalyseRail();
        // Null when the analysis found no height point; the top is then NaN and the record is
        // still written.
        const S_PPWCPoint* height = m_analyzer->GetHeightPoint();
        const bool zNegated = m_rightSide ? m_options.rightSideIsZNegated : m_options.leftSideIsZNegated;
        // Where the options say that this side's Z is negated, the sign is turned back: a height
        // point at z = -12.5 gives a top of 12.5.
        const double top = height == nullptr ? kNaN : (zNegated ? -height->z : height->z);
        const double side = m_analyzer->GetSide();
        const double inclination = m_analyzer->GetInclination();
        // The wear maximum and its point are read after this step, while top, side and inclination
        // already come from AnalyseRail.
        m_analyzer->ComputeWear();
        const double wearingMax = m_analyzer->GetWearMax();
        double maxPoint[3];
        m_analyzer->GetWearMaximum(maxPoint);
        // Same fitting as for the reference line, here with 3 numbers.
        for (size_t i = 0; i < m_maxPointValues.size(); ++i)
            m_maxPointValues[i] = i < 3 ? maxPoint[i] : kNaN;

        // The chain stops at the first output that cannot be stored. Outputs before it may already
        // hold new values, but the exception below leaves the record unmarked in all of them.
        const bool written = CopyOut(m_wearing, recordIndex, m_wearingValues) &&
                             CopyOut(m_referenceProfile, recordIndex, m_referenceValues) &&
                             m_top.Accessor().Write(recordIndex, top) && m_side.Accessor().Write(recordIndex, side) &&
                             m_inclination.Accessor().Write(recordIndex, inclination) &&
                             m_wearingMax.Accessor().Write(recordIndex, wearingMax) &&
                             CopyOut(m_wearingMaxPoint, recordIndex, m_maxPointValues);
        if (!written)
            throw Poco::RuntimeException("Invalid data handler!");
        // Written before the marking, so a dump file that cannot be saved raises and leaves the
        // record unmarked too.
        if (m_dump)
            Dump(recordIndex, m_profileValues.data(), n, m_wearingValues.data(), m_wearing.GetValueCount(),
                 reference, side, top, inclination, wearingMax, maxPoint);
        // Last step, once every output holds its value. The profile is missing from the list
        // because it is the input.
        for (auto* slot : {&m_wearing, &m_top, &m_side, &m_referenceProfile, &m_inclination, &m_wearingMax,
                           &m_wearingMaxPoint})
            slot->Accessor().MarkWritten(recordIndex);
        return true;
    });
}

void CPowerWearingCalculatorModule::Dump(int recordIndex, const double* profile, int pointCount,
                                         const double* wearing, int wearingCount, const double* referenceProfile,
                                         double side, double top, double inclination, double wearingMax,
                                         const double* wearingMaxPoint)
{
    const S_PPWCOptions& o = m_options;
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, m_profile.GetSymbol(), recordIndex));
    // Yields an int, so flags are printed as 0 or 1 through the integer operator.
    auto flag = [](bool value) { return value ? 1 : 0; };
    file << "S_PPWCOptions:\n==================\n";
    file << "isRightSide = " << flag(o.isRightSide) << "\n";
    file << "dataIsInterleaved = " << flag(o.dataIsInterleaved) << "\n";
    file << "defaultNumPoints = " << o.defaultNumPoints << "\n";
    file << "PowerAreaY1 = " << o.PowerAreaY1 << "\n";
    file << "PowerAreaZ1 = " << o.PowerAreaZ1 << "\n";
    file << "PowerAreaY2 = " << o.PowerAreaY2 << "\n";
    file << "PowerAreaZ2 = " << o.PowerAreaZ2 << "\n";
    file << "leftSideIsBottomUp = " << flag(o.leftSideIsBottomUp) << "\n";
    file << "rightSideIsBottomUp = " << flag(o.rightSideIsBottomUp) << "\n";
    file << "leftSideIsPositive = " << flag(o.leftSideIsPositive) << "\n";
    file << "rightSideIsPositive = " << flag(o.rightSideIsPositive) << "\n";
    file << "PowerRailHeight = " << o.PowerRailHeight << "\n";
    file << "ReferenceRailHeight = " << o.ReferenceRailHeight << "\n";
    file << "RailMaxSlope = " << o.RailMaxSlope << "\n";
    file << "RailBottomEdgeRadius = " << o.RailBottomEdgeRadius << "\n";
    file << "RailBottomEdgeMinWidth = " << o.RailBottomEdgeMinWidth << "\n";
    file << "RailBottomEdgeMaxHeight = " << o.RailBottomEdgeMaxHeight << "\n";
    file << "RailTopEdgeMinWidth = " << o.RailTopEdgeMinWidth << "\n";
    file << "RailTopEdgeMaxHeight = " << o.RailTopEdgeMaxHeight << "\n";
    file << "RailTopWindowHeight = " << o.RailTopWindowHeight << "\n";
    file << "PointsToAverage = " << o.PointsToAverage << "\n";
    file << "\n\nPowerProfile[" << pointCount << "]:\n==================\n";
    file << "I\tY\tZ\n";
    // Z lies pointCount places behind Y: with 4 points, row 1 prints values 1 and 5.
    for (int i = 0; i < pointCount; ++i)
        file << i << "\t" << profile[i] << "\t" << profile[pointCount + i] << "\n";
    file << "\n\n====================================\n== Output\n====================================\n";
    file << "\nPowerTop:" << top << "\n";
    file << "PowerSide:" << side << "\n";
    file << "PowerInclination:" << inclination << "\n";
    file << "PowerWearingMax:" << wearingMax << "\n";
    file << "PowerWearingMaxPoint[0]:" << wearingMaxPoint[0] << "\n";
    file << "PowerWearingMaxPoint[1]:" << wearingMaxPoint[1] << "\n";
    file << "PowerWearingMaxPoint[2]:" << wearingMaxPoint[2] << "\n";
    file << "RefPowerProfile[0, 2]: [ " << referenceProfile[0] << ", " << referenceProfile[2] << "]\n";
    file << "               [1, 3]: [ " << referenceProfile[1] << ", " << referenceProfile[3] << "]\n";
    file << "\nPowerWearing[" << wearingCount << "]:\n==================\n";
    file << "I\tWearing\n";
    // Stops at the shorter of the two counts, while the heading gives the array's full length: 100
    // wear values for 80 points print rows 0 to 79.
    for (int i = 0; i < pointCount && i < wearingCount; ++i)
        file << i << "\t" << wearing[i] << "\n";
    // Closed explicitly so that a failure in the final flush raises here, before ProcessData marks
    // the record.
    file.Close();
}
