/*
 * Thins a profile and a wear array by reducing groups of neighbouring inputs to one value each.
 * Start binds the four slots and sizes a buffer for each; ProcessData copies the inputs into their
 * buffers, reduces them and copies the results back into the record. The profile holds its Y
 * values in the first half and its Z values in the second, so it is reduced point by point, while
 * the wear is a plain list. Outputs left over after the last group become NaN.
 */
#include "TVKResamplingModule.h"

#include "ModuleTextFile.h"

#include "processing/ModuleDump.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
const std::string kModuleName = "TVKResamplingModule";

// Inputs per output: one more than the whole quotient, so the groups reach the end of the input
// before the outputs run out. For 100 inputs and 30 outputs it is 3 + 1 = 4, which gives 25 groups
// and 5 NaN outputs; for 50 outputs it is 3, which gives 34 groups and 16 NaN. With no outputs it
// is 1.
int GroupSize(int inputCount, int outputCount)
{
    const int size = outputCount > 0 ? inputCount / outputCount + 1 : 0;
    return size > 0 ? size : 1;
}

// Copies bytes because the address in the record need not be aligned for double. The length comes
// from the vector, so the vector has to be sized to the slot before the call.
bool ReadArray(CModuleSignalSlot<double>& slot, int recordIndex, std::vector<double>& values)
{
    const uint8_t* address = slot.Accessor().GetValueAddress(recordIndex, slot.GetValueSize());
    if (address == nullptr)
        return false;
    std::memcpy(values.data(), address, values.size() * sizeof(double));
    return true;
}

// False means that the record gave no address; nothing is copied then, and ProcessData raises an
// error before it marks the output.
bool WriteArray(CModuleSignalSlot<double>& slot, int recordIndex, const std::vector<double>& values)
{
    uint8_t* address = slot.Accessor().GetValueAddress(recordIndex, slot.GetValueSize());
    if (address == nullptr)
        return false;
    std::memcpy(address, values.data(), values.size() * sizeof(double));
    return true;
}
}  // namespace

void CTVKResamplingModule::Reset()
{
    CDataModule::Reset();
    m_dump = false;
    for (auto* slot : {&m_profile, &m_wearing, &m_profileLow, &m_wearingLow})
        slot->SetSymbol("");
}

void CTVKResamplingModule::SetSignals(const std::string& profile, const std::string& profileLow,
                                      const std::string& wearing, const std::string& wearingLow)
{
    m_profile.SetSymbol(profile);
    m_profileLow.SetSymbol(profileLow);
    m_wearing.SetSymbol(wearing);
    m_wearingLow.SetSymbol(wearingLow);
}

void CTVKResamplingModule::Start()
{
    RunWrapped(kModuleName + "::Start", [this] {
        CDataModule::Start();
        m_dump = ReadDumpSwitch(NumericValue::DumpTVKResamplingModule);
        for (auto* slot : {&m_profile, &m_wearing, &m_profileLow, &m_wearingLow})
            slot->Bind(*m_dataModel, m_buffer);
        // The buffers take their sizes from the slots after binding and are reused for each
        // record; ReadArray and WriteArray copy as many values as these sizes say.
        m_profileValues.assign(static_cast<size_t>(m_profile.GetValueCount()), 0.0);
        m_wearingValues.assign(static_cast<size_t>(m_wearing.GetValueCount()), 0.0);
        m_profileLowValues.assign(static_cast<size_t>(m_profileLow.GetValueCount()), 0.0);
        m_wearingLowValues.assign(static_cast<size_t>(m_wearingLow.GetValueCount()), 0.0);
    });
}

void CTVKResamplingModule::Stop()
{
    RunWrapped(kModuleName + "::Stop", [this] { ProcessPendingRecords(); });
}

void CTVKResamplingModule::Process()
{
    RunWrapped(kModuleName + "::Process", [this] {
        CheckNoRecordDropped();
        ProcessPendingRecords();
    });
}

bool CTVKResamplingModule::ProcessData(int recordIndex)
{
    return RunWrapped(kModuleName + "::ProcessData", [&] {
        if (!ReadArray(m_profile, recordIndex, m_profileValues) || !ReadArray(m_wearing, recordIndex, m_wearingValues))
            throw Poco::RuntimeException("Invalid data handler!");
        ReduceProfileByMinimum(m_profile.GetValueCount(), m_profileLowValues.data(), m_profileLow.GetValueCount(),
                               m_profileValues.data());
        if (!WriteArray(m_profileLow, recordIndex, m_profileLowValues))
            throw Poco::RuntimeException("Invalid data handler!");
        // The dump prints the profile buffers, not the record, so both have to be filled by the
        // steps above. The wear is not part of it.
        if (m_dump)
            Dump(recordIndex);
        m_profileLow.Accessor().MarkWritten(recordIndex);
        ReduceByMinimum(m_wearingLowValues.data(), m_wearingLow.GetValueCount(), m_wearingValues.data(),
                        m_wearing.GetValueCount());
        if (!WriteArray(m_wearingLow, recordIndex, m_wearingLowValues))
            throw Poco::RuntimeException("Invalid data handler!");
        m_wearingLow.Accessor().MarkWritten(recordIndex);
        return true;
    });
}

void CTVKResamplingModule::ReduceProfileByMinimum(int inputValueCount, double* output, int outputValueCount,
                                                  const double* input)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The counts cover Y and Z together, so half of each is the number of points; point i is
    // input[i] with input[n + i].
    const int n = inputValueCount / 2;
    const int m = outputValueCount / 2;
    const int g = GroupSize(n, m);
    int group = 0;
    for (int start = 0; start < n && group < m; start += g, ++group) {
        const int end = start + g < n ? start + g : n;
        // The first point starts the group even if it holds a NaN, so a group without a single
        // complete point passes its first point on unchanged.
        double y = input[start];
        double z = input[n + start];
        for (int i = start + 1; i < end; ++i) {
            const double py = input[i];
            const double pz = input[n + i];
            // A point with one NaN coordinate is skipped whole, so its other coordinate does not
            // enter the minimum.
            if (std::isnan(py) || std::isnan(pz))
                continue;
            if (std::isnan(y) || std::isnan(z)) {
                y = py;
                z = pz;
                continue;
            }
            // The minima of Y and Z are taken separately, so the result need not be a point of the
            // input: (1, 5) and (3, 2) give (1, 2).
            if (!(py > y))
                y = py;
            if (!(pz > z))
                z = pz;
        }
        output[group] = y;
        output[m + group] = z;
    }
    for (; group < m; ++group) {
        output[group] = nan;
        output[m + group] = nan;
    }
}

void CTVKResamplingModule::ReduceByMinimum(double* output, int outputCount, const double* input, int inputCount)
{
    const int g = GroupSize(inputCount, outputCount);
    int group = 0;
    for (int start = 0; start < inputCount && group < outputCount; start += g, ++group) {
        const int end = start + g < inputCount ? start + g : inputCount;
        // For a group of 3, NaN, 7, 5 the running value goes 3, NaN, 7, 5. The result is thus the
        // minimum of the values after the group's last NaN, or NaN if the group ends in one.
        double running = input[start];
        // A NaN is never greater, so it replaces the running value; the value after it replaces the NaN.
        for (int i = start + 1; i < end; ++i)
            if (!(input[i] > running))
                running = input[i];
        output[group] = running;
    }
    for (; group < outputCount; ++group)
        output[group] = std::numeric_limits<double>::quiet_NaN();
}

void CTVKResamplingModule::Dump(int recordIndex)
{
    const int n = m_profile.GetValueCount() / 2;
    const int m = m_profileLow.GetValueCount() / 2;
    // The profile's symbol is part of the name, which keeps apart the dumps of modules that work
    // on different profiles.
    CModuleTextFile file(GetDumpFolder(), CModuleDump::FileName(kModuleName, m_profile.GetSymbol(), recordIndex));
    file << "Input : Profile    = " << m_profile.GetSymbol() << "\n";
    file << "Output: ProfileLow = " << m_profileLow.GetSymbol() << "\n";
    file << "=================================\n";
    file << "I\tProfile Y\tProfile Z\n";
    for (int i = 0; i < n; ++i)
        file << i << "\t" << m_profileValues[static_cast<size_t>(i)] << "\t"
             << m_profileValues[static_cast<size_t>(n + i)] << "\n";
    file << "\n=================================\n";
    file << "I\tProfileLow\n";
    for (int k = 0; k < m; ++k)
        file << k << "\t" << m_profileLowValues[static_cast<size_t>(k)] << "\t"
             << m_profileLowValues[static_cast<size_t>(m + k)] << "\n";
    file.Close();
}
