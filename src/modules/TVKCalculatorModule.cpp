/*
 * Combines eight sensor readings of one record into seven track quantities. SetSignals and
 * SetConstants give the names, Start resolves them into bound slots and the nominal gauge, Process
 * and Stop work off the pending records, and ProcessData handles one record. It reads all inputs
 * before it writes an output, so a record with an unreadable input gets none. The Slot enum is the
 * common index for names, inputs and outputs.
 */
#include "TVKCalculatorModule.h"

#include "ModuleTextFile.h"

#include "processing/ModuleDump.h"

#include <limits>

namespace {
const std::string kModuleName = "TVKCalculatorModule";
const char* const kBanner = "\n\n====================================\n== ";
const char* const kBannerEnd = "\n====================================\n";
}  // namespace

void CTVKCalculatorModule::Reset()
{
    CDataModule::Reset();
    m_dump = false;
}

void CTVKCalculatorModule::SetSignals(const std::string& gaugeLeft, const std::string& alignmentMiddle,
                                      const std::string& plinthTopLeft, const std::string& plinthSideLeft,
                                      const std::string& plinthSideRight, const std::string& guideGrooveSide,
                                      const std::string& guideGrooveWidth, const std::string& cantZY,
                                      const std::string& plinthGapLeft, const std::string& plinthGapRight,
                                      const std::string& plinthCant, const std::string& guideGrooveRight,
                                      const std::string& guideGrooveLeft, const std::string& powerGauge,
                                      const std::string& vk)
{
    // The order has to match the Slot enum, because the loop below pairs names and slots by index
    // alone; a swapped pair would still compile and give a slot the wrong signal.
    const std::string* names[kSlotCount] = {&gaugeLeft,       &alignmentMiddle,  &plinthTopLeft, &plinthSideLeft,
                                            &plinthSideRight, &guideGrooveSide,  &guideGrooveWidth, &cantZY,
                                            &plinthGapLeft,   &plinthGapRight,   &plinthCant,    &guideGrooveRight,
                                            &guideGrooveLeft, &powerGauge,       &vk};
    for (int slot = 0; slot < kSlotCount; ++slot)
        m_slots[slot].SetSymbol(*names[slot]);
}

void CTVKCalculatorModule::SetConstants(const std::string& nominalGauge)
{
    m_nominalGaugeName = nominalGauge;
}

void CTVKCalculatorModule::Start()
{
    RunWrapped(kModuleName + "::Start", [this] {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpTVKCalculatorModule);
        // Read once per start, so a later change of the variable has no effect before the next
        // Start.
        m_nominalGauge = m_dataModel->GetVariableDouble(m_nominalGaugeName);
        for (auto& slot : m_slots)
            slot.Bind(*m_dataModel, m_buffer, CModuleSignalSlot<double>::MissingSignal::Raise);
    });
}

// Handles the records still pending, without the dropped-record check that Process makes first.
void CTVKCalculatorModule::Stop()
{
    RunWrapped(kModuleName + "::Stop", [this] { ProcessPendingRecords(); });
}

void CTVKCalculatorModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

bool CTVKCalculatorModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        // kPlinthGapLeft is the first output, so its value 8 is also the number of inputs; a new
        // input has to go before it in the enum.
        double in[kPlinthGapLeft];
        for (int slot = 0; slot < kPlinthGapLeft; ++slot)
            if (!m_slots[slot].Accessor().Read(recordIndex, in[slot]))
                throw Poco::RuntimeException("Invalid data handler!");
        const double g = in[kGaugeLeft];
        const double m = in[kAlignmentMiddle];
        const double t = in[kPlinthTopLeft];
        const double gs = in[kGuideGrooveSide];
        const double gw = in[kGuideGrooveWidth];
        const double n = m_nominalGauge;
        // With g 3, m 1, n 100, gs 30 and gw 20 the power gauge is 2, a deviation without the
        // nominal value; the right groove is 30 - 1 = 29 and the left one 100 + 2 - 20 - 30 = 52.
        // A NaN in g reaches the power gauge, the left gap and the left groove, while the other
        // four outputs do not depend on it.
        const struct {
            Slot slot;
            double value;
        } outputs[] = {
            {kPowerGauge, g - m},
            {kPlinthGapLeft, in[kPlinthSideLeft] + g},
            {kPlinthGapRight, in[kPlinthSideRight] - m},
            {kGuideGrooveRight, gs - m},
            {kGuideGrooveLeft, ((n + (g - m)) - gw) - gs},
            {kPlinthCant, in[kCantZY] - t},
            {kVK, t},
        };
        for (const auto& output : outputs)
            m_slots[output.slot].Accessor().Write(recordIndex, output.value);
        // Marking waits until all outputs are written, so none is marked while another of the same
        // record still lacks its value.
        for (const auto& output : outputs)
            m_slots[output.slot].Accessor().MarkWritten(recordIndex);
        // Dump reads the outputs back from the record, so it has to follow the writes.
        if (m_dump)
            Dump(recordIndex);
        return true;
    });
}

void CTVKCalculatorModule::Dump(int recordIndex)
{
    // NaN is the fallback for a value that cannot be read, so in the dump it looks the same as a
    // NaN reading.
    auto value = [&](Slot slot) {
        return m_slots[slot].Accessor().Get(recordIndex, std::numeric_limits<double>::quiet_NaN());
    };
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, recordIndex));
    file << kBanner << "Constants" << kBannerEnd << "NominalPowerGauge:" << m_nominalGauge << "\n";
    // The first two inputs are the blocked readings; the labels keep the names of the sensors.
    file << kBanner << "Input" << kBannerEnd;
    file << "pPowerGaugeLeft:" << value(kGaugeLeft) << "\n";
    file << "pPowerAlignmentMiddle:" << value(kAlignmentMiddle) << "\n";
    file << "pPlinthTopLeft:" << value(kPlinthTopLeft) << "\n";
    file << "pPlinthSideLeft:" << value(kPlinthSideLeft) << "\n";
    file << "pPlinthSideRight:" << value(kPlinthSideRight) << "\n";
    file << "pGuideGrooveSide:" << value(kGuideGrooveSide) << "\n";
    file << "pGuideGrooveWidth:" << value(kGuideGrooveWidth) << "\n";
    file << "pCantZY:" << value(kCantZY) << "\n";
    file << kBanner << "Output" << kBannerEnd;
    file << "PlinthGapLeft:" << value(kPlinthGapLeft) << "\n";
    file << "PlinthGapRight:" << value(kPlinthGapRight) << "\n";
    file << "PlinthCant:" << value(kPlinthCant) << "\n";
    file << "GuideGrooveRight:" << value(kGuideGrooveRight) << "\n";
    file << "GuideGrooveLeft:" << value(kGuideGrooveLeft) << "\n";
    file << "PowerGauge:" << value(kPowerGauge) << "\n";
    file << "VK:" << value(kVK) << "\n";
    file.Close();
}
