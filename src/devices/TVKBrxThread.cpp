/*
 * Turns card responses, or invented samples, into records in each of the device's buffers. Both
 * entry points follow the same cycle for a buffer: reserve an index, fill the record, then commit
 * it, or cancel it when filling fails. ParseData places values through the device's data layout,
 * while SimulateData writes at the fixed offsets of CTVKBrxData. The unwrappers carry the encoder
 * counts from one sample to the next, so samples must arrive in order.
 */
#include "TVKBrxThread.h"

#include "TVKBrxData.h"

#include "core/DataHandler.h"
#include "core/DataVectorBuffer.h"
#include "core/DataVectorInfo.h"
#include "core/ObjectCollection.h"
#include "core/ZavException.h"
#include "model/ConnectionTypeFunc.h"
#include "model/DataModel.h"
#include "model/Device.h"
#include "storage/SaverDump.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// SimulateData writes these numbers as values under function 2, so slot 3 shows 7 and the slot
// order can be checked by eye.
const uint8_t CTVKBrxThread::kAnalogueChannelOfSlot[16] = {1, 0, 5, 7, 8, 9, 6, 2, 4, 3, 11, 10, 14, 15, 12, 13};

namespace {

const int kSimulationFunctionSlowRamp = 1;
const int kSimulationFunctionChannelNumbers = 2;
const int kSlowRampModulo = 500;
const int kAnalogueModulo = 65536;

void PutInt64(CDataVector& record, int offset, int64_t value)
{
    std::memcpy(record.GetDataAt(offset), &value, sizeof(value));
}

void PutUInt16(CDataVector& record, int offset, uint16_t value)
{
    std::memcpy(record.GetDataAt(offset), &value, sizeof(value));
}

}  // namespace

// The end of the item is computed in 64 bits, so a large offset cannot overflow past the check.
// With bytes 0 only the offset itself is checked.
const CDataHandler& CTVKBrxThread::Handler(const CDataVector& record, int handlerIndex, uint32_t bytes) const
{
    const CDataVectorInfo* layout = GetDataHandler();
    const CDataHandler* handler = layout != nullptr ? layout->GetAt(handlerIndex) : nullptr;
    // A layout that does not match the card's sample would write outside the record.
    if (handler == nullptr || handler->GetRawOffset() < 0 ||
        static_cast<int64_t>(handler->GetRawOffset()) + bytes > static_cast<int64_t>(record.GetSize()))
        throw ZavLogicException(
            Poco::format("BRXThread::ParseData - layout item %d does not fit the record of %d bytes", handlerIndex,
                         record.GetSize()));
    return *handler;
}

uint8_t* CTVKBrxThread::ValueSlot(CDataVector& record, int handlerIndex, uint32_t bytes) const
{
    return record.GetDataAt(Handler(record, handlerIndex, bytes).GetRawOffset());
}

// The sample is packed as analogue values, then encoder counters, then digital bytes. p walks
// through it while k counts the layout items without a restart, so the layout must list its items
// in this same order: with 16 analogue values the first encoder is item 16.
void CTVKBrxThread::FillRecord(CDataVector& record, const uint8_t* sample)
{
    const uint8_t* p = sample;
    int k = 0;
    for (int i = 0; i < m_adCount; ++i, ++k, p += m_adValueSize)
        std::memcpy(ValueSlot(record, k, static_cast<uint32_t>(m_adValueSize)), p, static_cast<size_t>(m_adValueSize));
    for (int j = 0; j < m_ircCount; ++j, ++k, p += m_ircValueSize) {
        // The low byte comes first: 0x34 followed by 0x12 gives 0x1234. Counters beyond the number
        // of unwrappers are stored as this plain 16-bit value.
        const uint16_t raw = static_cast<uint16_t>(p[0] | (p[1] << 8));
        // The same counter read again for a further buffer adds nothing to the running count.
        const int64_t count = j < kIrcUnwrapperCount ? m_ircUnwrappers[j].Unwrap16(raw) : raw;
        // The item's own size decides how much of the count is kept, at most 8 bytes. It is not
        // known yet, hence the lookup with 0 bytes; ValueSlot then checks the real size. A 4-byte
        // item receives the low half of the count, as the platform is little-endian.
        const uint32_t size = std::min<uint32_t>(Handler(record, k, 0).GetRawSize(), sizeof(count));
        std::memcpy(ValueSlot(record, k, size), &count, size);
    }
    for (int i = 0; i < m_diCount + m_doCount; ++i, ++k, ++p)
        *ValueSlot(record, k, 1) = *p;
}

void CTVKBrxThread::SaveDump(const uint8_t* sample)
{
    CSaverDump* dump = DumpSaver();
    if (dump == nullptr)
        return;
    // Each entry is the first encoder counter as received, then the sample: the shape the replay reads.
    uint8_t firstCounter[2] = {0, 0};
    // The counters follow directly after the analogue values in the sample. Without any counter
    // the entry starts with two zero bytes.
    if (m_ircCount > 0)
        std::memcpy(firstCounter, sample + m_adCount * m_adValueSize, sizeof(firstCounter));
    dump->Save(firstCounter, sizeof(firstCounter));
    dump->Save(sample, m_sampleSize);
}

void CTVKBrxThread::ParseData(BRX::BrxResponse& response)
{
    // The response carries one byte before the sample and one after it, hence the 2. A length that
    // does not match is logged and raised before any record is reserved, so FillRecord never walks
    // through a short sample.
    if (response.dataLength != m_sampleSize + 2) {
        LogDevice(Poco::format("Bad data size : Sample : %s, Data Length : %d, Status : 0x%s, Response : 0x%s",
                               Poco::NumberFormatter::format(m_sampleCount), response.dataLength - 2,
                               Poco::NumberFormatter::formatHex(response.status),
                               Poco::NumberFormatter::formatHex(response.responseCode)),
                  5);
        throw ZavRuntimeException("BRXThread::ParseData->no data available ...");
    }
    const uint8_t* sample = response.data + 1;
    const CObjectCollection<CDataVectorBuffer>* buffers = DeviceBuffers();
    for (int b = 0; buffers != nullptr && b < buffers->count; ++b) {
        CDataVectorBuffer* buffer = buffers->items[b];
        const int index = buffer != nullptr ? buffer->Reserve() : -1;
        // A buffer that gives no index misses this sample; the others still receive it.
        if (index < 0)
            continue;
        CDataVector* record = buffer->Get(index);
        try {
            FillRecord(*record, sample);
        } catch (...) {
            buffer->Cancel(index);  // a half-filled record never becomes visible
            throw;
        }
        buffer->Commit(index);
        int64_t rightCount = 0;
        // A record too short to hold the right encoder reports the count 0.
        if (record->GetSize() >= CTVKBrxData::kRightEncoderOffset + static_cast<int>(sizeof(rightCount)))
            std::memcpy(&rightCount, record->GetDataAt(CTVKBrxData::kRightEncoderOffset), sizeof(rightCount));
        DataModel()->SetIrcCount(rightCount);
    }
    // Once per response, however many buffers took the sample.
    SaveDump(sample);
}

// strtol stops at the first character that is no digit, so "2abc" gives 2. When it consumed
// nothing, end still equals text and the slow ramp applies.
int CTVKBrxThread::SimulationFunction() const
{
    const auto* function = dynamic_cast<const CConnectionTypeFunc*>(GetDevice()->GetConnection());
    if (function == nullptr)
        return kSimulationFunctionSlowRamp;
    const char* text = function->GetFunction().c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text ? kSimulationFunctionSlowRamp : static_cast<int>(value);
}

void CTVKBrxThread::SimulateData()
{
    const int function = SimulationFunction();
    const CObjectCollection<CDataVectorBuffer>* buffers = DeviceBuffers();
    for (int b = 0; buffers != nullptr && b < buffers->count; ++b) {
        CDataVectorBuffer* buffer = buffers->items[b];
        const int index = buffer != nullptr ? buffer->Reserve() : -1;
        if (index < 0)
            continue;
        CDataVector* record = buffer->Get(index);
        // All writes below use fixed offsets without a check of their own, so the size must be
        // settled here.
        if (record->GetSize() < CTVKBrxData::kPayloadBytes) {
            buffer->Cancel(index);
            throw ZavLogicException(Poco::format("BRXThread::SimulateData - record of %d bytes is too small",
                                                 record->GetSize()));
        }
        record->Reset();
        record->SetAbsIndex(index);
        record->SetKey(index);
        // The fields hold counts already unwrapped to 64 bits, as ParseData writes them: the simulated wheels
        // keep counting past 65535 instead of jumping back to the start of the track.
        const int64_t counter = index;
        PutInt64(*record, CTVKBrxData::kRightEncoderOffset, counter);
        PutInt64(*record, CTVKBrxData::kLeftEncoderOffset, counter);
        PutInt64(*record, CTVKBrxData::kGpsIndexOffset, counter);
        for (int slot = 0; slot < CTVKBrxData::kAnalogueCount; ++slot) {
            // Function 1 folds the ramp at 500: index 498 in slot 3 gives 501 and is stored as 1.
            // Function 2 replaces it with the channel number, and any other function stores the
            // full ramp, which returns to 0 after 65535.
            const int ramp = (index + slot) % kAnalogueModulo;
            int value = ramp;
            if (function == kSimulationFunctionSlowRamp)
                value = ramp % kSlowRampModulo;
            else if (function == kSimulationFunctionChannelNumbers)
                value = kAnalogueChannelOfSlot[slot];
            PutUInt16(*record, CTVKBrxData::kAnalogueOffset + 2 * slot, static_cast<uint16_t>(value));
        }
        *record->GetDataAt(CTVKBrxData::kDigitalInputOffset) = static_cast<uint8_t>(index % 256);
        buffer->Commit(index);
        DataModel()->SetIrcCount(counter);
    }
    const double samplingValue = GetDevice()->GetSamplingValue();
    // Paces the simulation: 300 samples per second give 3 ms, the fraction being dropped. A rate
    // of 0 or less does not divide and asks for no pause.
    SleepMs(samplingValue > 0.0 ? static_cast<int64_t>(1000.0 / samplingValue) : 0);
}
