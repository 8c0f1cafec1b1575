/*
 * Writes the raw values of a channel, one record per step, with each element converted to the
 * stored type that the save mask picks. Init takes the place, size and count of the raw part from
 * the data handler, CreateFile writes the head, and Save fills the record buffer element by
 * element before writing it. Archive code 0 switches the field off: CreateFile makes no file and
 * Save returns at once.
 */
#include "SaverChannel.h"

#include "StoredType.h"
#include "storage/Saver.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "model/Channel.h"
#include "model/DataModel.h"
#include "model/Segment.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <cstring>

namespace {

template <typename T>
T ReadElement(const uint8_t* part, int element)
{
    // Copied bytewise because the part is a plain byte pointer that need not be aligned for T.
    // Element 3 of a uint16_t part starts at byte 6.
    T value;
    std::memcpy(&value, part + static_cast<size_t>(element) * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

CSaverChannel::~CSaverChannel()
{
    // Reset comes last, as finishing the file may still need the state that it clears.
    FinishQuietly();
    CSaverChannel::Reset();
}

void CSaverChannel::Init(CSaver* saver, CSignal* signal)
{
    CSaverField::Init(saver, signal);
    m_channel = signal->GetChannel();
    m_name = m_channel != nullptr ? m_channel->GetName() : "";
    // The name is made again now that m_name holds the channel's name.
    MakeFileName();
    SetSaveMask(signal->GetSaveMask());
    // These describe the raw part of the step record, not the signal's values; Save copies m_bytes
    // or loops over m_count elements by them.
    m_offset = m_handler->GetRawOffset();
    m_bytes = static_cast<int32_t>(m_handler->GetRawSize());
    m_count = static_cast<int32_t>(m_handler->GetRawCount());
    m_elementSize = m_handler->GetRawElementSize();
}

void CSaverChannel::Reset()
{
    CSaverField::Reset();
    m_channel = nullptr;
}

void CSaverChannel::SetSaveMask(int32_t word)
{
    // A word of 0x0803 gives 3 here; the byte above it is the code of the signal file.
    m_archiveCode = static_cast<uint32_t>(word) & 0xFF;
}

std::string CSaverChannel::GetTypeName() const
{
    return StoredType::Name(StoredCodeSet::RawTypes, m_archiveCode);
}

int32_t CSaverChannel::GetTypeSize() const
{
    return StoredType::Size(StoredCodeSet::RawTypes, m_archiveCode);
}

void CSaverChannel::MakeFileName()
{
    // The base Init asks for the name before the channel is kept: take the channel from the signal.
    const CChannel* channel = m_signal != nullptr ? m_signal->GetChannel() : nullptr;
    const std::string channelName = channel != nullptr ? channel->GetName() : m_name;
    const CSegment* segment = nullptr;
    // A missing saver or data model leaves the segment null too, so it ends in the same error as a
    // signal without a segment.
    if (m_owner != nullptr && m_owner->GetDataModel() != nullptr)
        segment = m_owner->GetDataModel()->GetSegmentOfSignal(m_signal);
    if (segment == nullptr)
        throw ZavSaverException(Poco::format("Error: cannot find Segment for Channel (%s->%s)!",
                                             m_signal != nullptr ? m_signal->GetSymbol() : std::string(), channelName));
    m_fileName = Poco::format("Channel_%s_%s.dat", segment->GetName(), channelName);
}

void CSaverChannel::CreateFile()
{
    if (m_archiveCode == 0)
        return;
    try {
        WriteDataFileHead(false, true);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverChannel - CreateFile - ", e);
    }
}

void CSaverChannel::Save(CDataVector* record, CDataVectorInfo* layout)
{
    (void)layout;
    if (m_archiveCode == 0 || record == nullptr || !m_file)
        return;
    try {
        const uint8_t* part = PartOf(*record);
        if (part == nullptr)
            throw ZavSaverException(Poco::format("raw values of %s lie outside the record", m_name));
        const int32_t rawType = m_handler->GetRawType();
        // A block has no elements to convert, so its bytes go straight to the file, past the
        // record buffer.
        if (rawType == RAW_BLOCK) {
            m_file->Write(part, static_cast<size_t>(m_bytes));
            return;
        }
        uint8_t* buffer = m_recordBuffer.data();
        // Takes each value widened to 64 bits with its own signedness, so the conversion meets
        // only two source types and keeps the sign: an int8_t of -1 arrives as -1, not as 255.
        const auto store = [&](int element, auto value) {
            StoredType::StoreConverted(buffer, m_archiveCode, StoredCodeSet::RawTypes, element, value);
        };
        for (int i = 0; i < m_count; ++i) {
            switch (rawType) {
            case RAW_UINT8: store(i, static_cast<uint64_t>(ReadElement<uint8_t>(part, i))); break;
            case RAW_UINT16: store(i, static_cast<uint64_t>(ReadElement<uint16_t>(part, i))); break;
            case RAW_UINT32: store(i, static_cast<uint64_t>(ReadElement<uint32_t>(part, i))); break;
            case RAW_UINT64: store(i, ReadElement<uint64_t>(part, i)); break;
            case RAW_INT8: store(i, static_cast<int64_t>(ReadElement<int8_t>(part, i))); break;
            case RAW_INT16: store(i, static_cast<int64_t>(ReadElement<int16_t>(part, i))); break;
            case RAW_INT32: store(i, static_cast<int64_t>(ReadElement<int32_t>(part, i))); break;
            case RAW_INT64: store(i, ReadElement<int64_t>(part, i)); break;
            default: break;
            }
        }
        WriteRecordBuffer();
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverChannel - Save - ", e);
    }
}
