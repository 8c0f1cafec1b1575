/*
 * Turns the records of one channel's file into raw values inside step records. Init takes the
 * channel's place and shape in the record from the signal's handler, Open finds the file, and
 * CheckFormat translates the type text and sizes of its head. Load and LoadNext then share one
 * path, which either moves a record's bytes unchanged or decodes and converts them element by
 * element. The archive code and the file's type code steer this: when either is zero, both loads
 * succeed without touching the record.
 */
#include "LoaderChannel.h"

#include "LittleEndian.h"
#include "StoredType.h"
#include "storage/Loader.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"
#include "model/Channel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <cstring>

CLoaderChannel::~CLoaderChannel()
{
    CLoaderChannel::Close();
    CLoaderChannel::Reset();
}

void CLoaderChannel::Init(CLoader* loader, CSignal* signal)
{
    CLoaderField::Init(loader, signal);
    m_channel = signal != nullptr ? signal->GetChannel() : nullptr;
    m_name = m_channel != nullptr ? m_channel->GetName() : "";
    // The name must be set by now, since the file name is built from it; an empty segment name
    // raises ZavLoaderException here, so Init can fail before any file is opened.
    MakeFileName();
    if (signal != nullptr)
        SetSaveMask(signal->GetSaveMask());
    if (m_handler != nullptr) {
        m_offset = m_handler->GetRawOffset();
        m_bytes = static_cast<int32_t>(m_handler->GetRawSize());
        m_count = static_cast<int32_t>(m_handler->GetRawCount());
        m_elementSize = m_handler->GetRawElementSize();
    }
}

void CLoaderChannel::Reset()
{
    CLoaderField::Reset();
    m_channel = nullptr;
}

// Only the low byte counts: 0x0203 gives archive code 3, while 0x0200 gives 0, which switches the
// channel's reading off.
void CLoaderChannel::SetSaveMask(int32_t word)
{
    m_archiveCode = static_cast<uint32_t>(word) & 0xFF;
}

std::string CLoaderChannel::SegmentNameOrRaise() const
{
    const std::string segment = GetSegmentName();
    if (segment.empty())
        throw ZavLoaderException(Poco::format("Error: cannot find Segment for Channel (%s->%s)!",
                                              m_signal != nullptr ? m_signal->GetSymbol() : std::string(), m_name));
    return segment;
}

void CLoaderChannel::MakeFileName()
{
    m_filePath = Poco::format("Channel_%s_%s.dat", SegmentNameOrRaise(), m_name);
}

std::string CLoaderChannel::GetTypeName() const
{
    return StoredType::Name(StoredCodeSet::RawTypes, m_archiveCode);
}

int32_t CLoaderChannel::GetTypeSize() const
{
    return StoredType::Size(StoredCodeSet::RawTypes, m_archiveCode);
}

void CLoaderChannel::Close()
{
    CloseFile();
}

void CLoaderChannel::Open()
{
    if (m_archiveCode == 0) {
        m_recordCount = -1;
        return;
    }
    try {
        // The name the saver writes: a dot inside a segment or channel name stays part of the name.
        OpenDataFile(Poco::format("Channel_%s_%s.dat", SegmentNameOrRaise(), m_name), false);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("Loader - start - incorrect inicialization!", e);
    }
}

bool CLoaderChannel::CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode,
                                 int32_t& recordSize, int32_t& elementSize, int32_t& recordCount, std::string& error)
{
    typeCode = DataTypeInfo::RawTypeFromText(typeText);
    if (typeCode == RAW_NONE && typeText.find("JPEG") != std::string::npos)
        typeCode = RAW_BLOCK;
    // A type that is neither a known raw type nor a block is refused before the sizes are looked
    // at, because the element size is derived from the type code.
    if (typeCode == RAW_NONE) {
        error = "incorrect Type!";
        return false;
    }
    elementSize = StoredType::Size(StoredCodeSet::RawTypes, typeCode);
    return CheckRecordShape(length, bytes, elementSize, recordSize, recordCount, error);
}

bool CLoaderChannel::LoadItem(CDataVector* record, int element)
{
    if (m_endReached || record == nullptr)
        return false;
    // An element of a block file counts as loaded although nothing is read and the record keeps
    // its value.
    if (m_fileTypeCode == RAW_BLOCK)
        return true;
    try {
        // Eight bytes hold the widest element decoded here, a 64-bit integer.
        uint8_t bytes[8] = {};
        if (!ReadBytes(bytes, static_cast<size_t>(m_fileElementSize)))
            return false;
        StoreElement(*record, element, bytes);
        return true;
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderChannel - LoadItem", e);
    }
}

// Decoding gives unsigned bits, so a signed type is first narrowed to its own width and then
// widened with its sign: the byte 0xFF becomes 255 as RAW_UINT8 but -1 as RAW_INT8. Without the
// narrowing, negative values would turn into large positive ones.
void CLoaderChannel::StoreElement(CDataVector& record, int element, const uint8_t* bytes)
{
    const uint64_t bits = LittleEndian::Decode(bytes, m_fileElementSize);
    const auto write = [&](int32_t value) { DataTypeInfo::WriteChannelValue(*m_handler, record, value, element); };
    switch (m_fileTypeCode) {
    case RAW_UINT8:
    case RAW_UINT16:
    case RAW_UINT32:
        DataTypeInfo::WriteChannelValue(*m_handler, record, static_cast<uint32_t>(bits), element);
        break;
    case RAW_INT8: write(static_cast<int32_t>(static_cast<int8_t>(bits))); break;
    case RAW_INT16: write(static_cast<int32_t>(static_cast<int16_t>(bits))); break;
    case RAW_INT32: write(static_cast<int32_t>(static_cast<uint32_t>(bits))); break;
    case RAW_UINT64:
    case RAW_INT64:
        // A 64-bit value travels as its low and high halves: 0x0000000100000002 is passed as 2 and
        // 1. Both signed and unsigned types keep their bits this way.
        DataTypeInfo::WriteChannelValue(*m_handler, record, static_cast<uint32_t>(bits),
                                        static_cast<uint32_t>(bits >> 32), element);
        break;
    default: break;
    }
}

// Equal types are not enough: the file's record must also fit into the channel's part of the step
// record, or a plain copy would run past it. A file record of 16 bytes for a channel of 8
// therefore goes through the conversion.
bool CLoaderChannel::IsStoredAsHeld() const
{
    // Each conversion of an element into its own raw type keeps the element's bytes.
    return LittleEndian::kIsHostOrder && m_fileTypeCode == m_handler->GetRawType() && m_recordSize <= m_bytes;
}

// The length read is the channel's own raw size, not one taken from the file's head, and the bytes
// get no conversion.
bool CLoaderChannel::LoadBlock(CDataVector* record)
{
    if (m_endReached || record == nullptr)
        return false;
    try {
        uint8_t* part = PartOf(*record);
        if (part == nullptr)
            throw ZavLoaderException(Poco::format("raw values of %s lie outside the record", m_name));
        return ReadBytes(part, static_cast<size_t>(m_bytes));
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderChannel - LoadBlock", e);
    }
}

// The caller has already ruled out a null record. The type codes compared here belong to the file,
// whereas LoadNext and Load choose by the channel's own type.
bool CLoaderChannel::LoadElements(CDataVector* record)
{
    uint8_t* part = PartOf(*record);
    if (part == nullptr)
        throw ZavLoaderException(Poco::format("raw values of %s lie outside the record", m_name));
    if (m_fileTypeCode == RAW_BLOCK) {
        // Such a file holds no elements to read: each item answers for itself.
        for (int i = 0; i < m_count; ++i)
            if (!LoadItem(record, i))
                return false;
        return true;
    }
    return LoadRecord(part, IsStoredAsHeld(),
                      [&](int element, const uint8_t* bytes) { StoreElement(*record, element, bytes); });
}

bool CLoaderChannel::LoadNext(CDataVector* record)
{
    // True here means there is nothing to read, which keeps an unarchived channel apart from the
    // false of a missing record, a closed file or the end of the data.
    if (m_archiveCode == 0 || m_fileTypeCode == 0)
        return true;
    if (record == nullptr || m_endReached || !IsOpen())
        return false;
    try {
        if (m_handler->GetRawType() == RAW_BLOCK)
            return LoadBlock(record);
        return LoadElements(record);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderChannel - Load", e);
    }
}

// Reads the record at a given index, valid from 0 to m_recordCount - 1; with 5 records, index 5
// returns false without a seek.
bool CLoaderChannel::Load(CDataVector* record, int fileRecordIndex)
{
    if (m_archiveCode == 0 || m_fileTypeCode == 0)
        return true;
    if (record == nullptr || m_endReached || !IsOpen() || fileRecordIndex < 0 || fileRecordIndex >= m_recordCount)
        return false;
    // Block channels are read in sequence only, through LoadNext.
    if (m_handler->GetRawType() == RAW_BLOCK)
        return false;
    try {
        SeekRecord(fileRecordIndex);
        return LoadElements(record);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderChannel - Load", e);
    }
}
