/*
 * Copies four sensor readings of a record to their output signals and puts NaN in place of those
 * whose side's flag is nonzero. SetSignals names the ten slots, Start binds them, Process and Stop
 * work off the pending records, and ProcessData handles one record. All six inputs are read before
 * anything is written, so a failed read leaves the outputs unwritten and unmarked.
 */
#include "TVKLaserBlockModule.h"

#include "ModuleTextFile.h"

#include "processing/ModuleDump.h"

#include <limits>

namespace {
const std::string kModuleName = "TVKLaserBlockModule";
using FlagSlot = CModuleSignalSlot<signed char>;
using ValueSlot = CModuleSignalSlot<double>;
}  // namespace

// Empties the symbols of all ten slots too, so SetSignals has to run again before the next Start.
void CTVKLaserBlockModule::Reset()
{
    CDataModule::Reset();
    m_dump = false;
    for (FlagSlot* slot : {&m_leftOff, &m_rightOff})
        slot->SetSymbol("");
    for (ValueSlot* slot : {&m_gaugeIn, &m_frontIn, &m_middleIn, &m_rearIn, &m_gaugeOut, &m_frontOut, &m_middleOut,
                            &m_rearOut})
        slot->SetSymbol("");
}

// After each side's flag the names come in pairs of input and output. All have the same type, so
// the compiler cannot catch a swapped pair.
void CTVKLaserBlockModule::SetSignals(const std::string& leftOff, const std::string& gaugeIn,
                                      const std::string& gaugeOut, const std::string& rightOff,
                                      const std::string& frontIn, const std::string& frontOut,
                                      const std::string& middleIn, const std::string& middleOut,
                                      const std::string& rearIn, const std::string& rearOut)
{
    m_leftOff.SetSymbol(leftOff);
    m_gaugeIn.SetSymbol(gaugeIn);
    m_rightOff.SetSymbol(rightOff);
    m_frontIn.SetSymbol(frontIn);
    m_middleIn.SetSymbol(middleIn);
    m_rearIn.SetSymbol(rearIn);
    m_gaugeOut.SetSymbol(gaugeOut);
    m_frontOut.SetSymbol(frontOut);
    m_middleOut.SetSymbol(middleOut);
    m_rearOut.SetSymbol(rearOut);
}

void CTVKLaserBlockModule::Start()
{
    RunWrapped(kModuleName + "::Start", [this] {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpTVKLaserBlockModule);
        m_leftOff.Bind(*m_dataModel, m_buffer, FlagSlot::MissingSignal::Raise);
        m_gaugeIn.Bind(*m_dataModel, m_buffer, ValueSlot::MissingSignal::Raise);
        m_rightOff.Bind(*m_dataModel, m_buffer, FlagSlot::MissingSignal::Raise);
        // The flags are bound apart from this list because their slots hold another type than the
        // value slots.
        for (ValueSlot* slot : {&m_frontIn, &m_middleIn, &m_rearIn, &m_gaugeOut, &m_frontOut, &m_middleOut, &m_rearOut})
            slot->Bind(*m_dataModel, m_buffer, ValueSlot::MissingSignal::Raise);
    });
}

// Works off what is still pending at the end; the check for dropped records is made in Process
// only.
void CTVKLaserBlockModule::Stop()
{
    RunWrapped(kModuleName + "::Stop", [this] { ProcessPendingRecords(); });
}

void CTVKLaserBlockModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

bool CTVKLaserBlockModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        signed char leftOff = 0;
        signed char rightOff = 0;
        double gauge = nan;
        double front = nan;
        double middle = nan;
        double rear = nan;
        // The chain stops at the first input that cannot be read. The variables after it keep
        // their start values of 0 or NaN, which go no further because the check below raises an
        // error.
        const bool held = m_leftOff.Accessor().Read(recordIndex, leftOff) && m_gaugeIn.Accessor().Read(recordIndex, gauge) &&
                          m_rightOff.Accessor().Read(recordIndex, rightOff) &&
                          m_frontIn.Accessor().Read(recordIndex, front) &&
                          m_middleIn.Accessor().Read(recordIndex, middle) && m_rearIn.Accessor().Read(recordIndex, rear);
        if (!held)
            throw Poco::RuntimeException("Invalid data handler!");
        // Any nonzero flag blocks, negative values included. With the left flag 1 and the right
        // flag 0, a gauge of 12.5 becomes NaN while front, middle and rear are copied as read. A
        // reading that is already NaN stays NaN with either flag.
        m_gaugeOut.Accessor().Write(recordIndex, leftOff != 0 ? nan : gauge);
        m_frontOut.Accessor().Write(recordIndex, rightOff != 0 ? nan : front);
        m_middleOut.Accessor().Write(recordIndex, rightOff != 0 ? nan : middle);
        m_rearOut.Accessor().Write(recordIndex, rightOff != 0 ? nan : rear);
        // Marked in a loop of its own, so that all four values are in the record before the first
        // is marked.
        for (ValueSlot* slot : {&m_gaugeOut, &m_frontOut, &m_middleOut, &m_rearOut})
            slot->Accessor().MarkWritten(recordIndex);
        if (m_dump)
            Dump(recordIndex);
        return true;
    });
}

void CTVKLaserBlockModule::Dump(int recordIndex)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cast makes the flag a number, as standard streams print a signed char as a character. A
    // flag that cannot be read shows as 0, the same as one that does not block.
    auto flag = [&](FlagSlot& slot) { return static_cast<int>(slot.Accessor().Get(recordIndex, 0)); };
    auto value = [&](ValueSlot& slot) { return slot.Accessor().Get(recordIndex, nan); };
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, recordIndex));
    file << "\n\n====================================\n== Input/Output\n====================================\n";
    file << "LaserOffLeft:" << flag(m_leftOff) << "\n";
    file << "pPowerGaugeLeft:" << value(m_gaugeIn) << "\n";
    file << "PowerGaugeLeft:" << value(m_gaugeOut) << "\n";
    file << "\n\n";
    file << "LaserOffRight:" << flag(m_rightOff) << "\n";
    file << "pPowerAlignmentFront:" << value(m_frontIn) << "\n";
    file << "PowerAlignmentFront:" << value(m_frontOut) << "\n";
    file << "pPowerAlignmentMiddle:" << value(m_middleIn) << "\n";
    file << "PowerAlignmentMiddle:" << value(m_middleOut) << "\n";
    file << "pPowerAlignmentRear:" << value(m_rearIn) << "\n";
    file << "PowerAlignmentRear:" << value(m_rearOut) << "\n";
    file.Close();
}
