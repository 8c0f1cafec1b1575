/*
 * Restores one signal's values from the signal's own file into its part of a step record,
 * converting them where the stored type differs from the held one. Init takes the part and the
 * archive code from the signal, and Open learns the stored type and sizes through CheckFormat.
 * Load and LoadNext both end in LoadElements, which copies a record whole or passes its elements
 * one by one to StoreElement. With archive code 0 no file is opened, and both loads answer true
 * without touching the record.
 */
#include "LoaderSignal.h"

#include "LittleEndian.h"
#include "StoredType.h"
#include "storage/Loader.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <cstring>

CLoaderSignal::~CLoaderSignal()
{
    CLoaderSignal::Close();
    CLoaderSignal::Reset();
}

void CLoaderSignal::Init(CLoader* loader, CSignal* signal)
{
    CLoaderField::Init(loader, signal);
    m_name = signal != nullptr ? signal->GetSymbol() : "";
    MakeFileName();
    // Has to follow the base Init, which sets the archive code to 0.
    if (signal != nullptr)
        SetSaveMask(signal->GetSaveMask());
    if (m_handler != nullptr) {
        // These values place the signal inside the record; the count is also what the head's
        // Length must equal.
        m_offset = m_handler->GetValueOffset();
        m_bytes = static_cast<int32_t>(m_handler->GetValueSize());
        m_count = static_cast<int32_t>(m_handler->GetValueCount());
        m_elementSize = m_handler->GetValueElementSize();
    }
}

void CLoaderSignal::SetSaveMask(int32_t word)
{
    m_archiveCode = ArchiveCodeOf(word);
}

void CLoaderSignal::MakeFileName()
{
    m_filePath = Poco::format("Signal_%s.dat", m_name);
}

std::string CLoaderSignal::GetTypeName() const
{
    // Names the type the save mask asks for. Decoding goes by m_fileTypeCode from the file's head,
    // which may differ.
    return StoredType::Name(StoredCodeSet::ValueTypes, m_archiveCode);
}

int32_t CLoaderSignal::GetTypeSize() const
{
    return StoredType::Size(StoredCodeSet::ValueTypes, m_archiveCode);
}

void CLoaderSignal::Close()
{
    CloseFile();
}

void CLoaderSignal::Open()
{
    if (m_archiveCode == 0)
        return;
    try {
        // The name the saver writes: a dot inside the symbol stays part of the name.
        OpenDataFile(Poco::format("Signal_%s.dat", m_name), true);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("Loader - start - incorrect inicialization!", e);
    }
}

bool CLoaderSignal::CheckFormat(const std::string& typeText, int32_t bytes, int32_t length, int32_t& typeCode,
                                int32_t& recordSize, int32_t& elementSize, int32_t& recordCount, std::string& error)
{
    typeCode = DataTypeInfo::ValueTypeFromText(typeText);
    if (typeCode == VALUE_NONE) {
        error = "incorrect Type!";
        return false;
    }
    // The size of the stored type, not of the held one: four values stored in 4 bytes each need
    // Bytes 16, even where the record holds them in 32. This is what lets a file of another type
    // pass and be converted.
    elementSize = StoredType::Size(StoredCodeSet::ValueTypes, typeCode);
    return CheckRecordShape(length, bytes, elementSize, recordSize, recordCount, error);
}

bool CLoaderSignal::LoadItem(CDataVector* record, int element)
{
    if (m_endReached || record == nullptr)
        return false;
    // Answers true without reading, as there are no single elements to fetch. LoadElements calls
    // this method only for these two types.
    if (m_fileTypeCode == VALUE_BLOCK || m_fileTypeCode == VALUE_XML)
        return true;
    try {
        // Eight bytes hold the widest type StoreElement decodes, so m_fileElementSize must not be
        // larger. Each call moves the file on by one element, so elements have to be asked for in
        // stored order.
        uint8_t bytes[8] = {};
        if (!ReadBytes(bytes, static_cast<size_t>(m_fileElementSize)))
            return false;
        StoreElement(*record, element, bytes);
        return true;
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderSignal - Load", e);
    }
}

void CLoaderSignal::StoreElement(CDataVector& record, int element, const uint8_t* bytes)
{
    // Generic, so that each case hands over its own value type, and 64-bit integers and doubles
    // are not narrowed on the way.
    const auto write = [&](auto value) { DataTypeInfo::WriteSignalValue(*m_handler, record, value, element); };
    switch (m_fileTypeCode) {
    case VALUE_FLOAT32: write(LittleEndian::DecodeFloat(bytes)); break;
    case VALUE_FLOAT64: write(LittleEndian::DecodeDouble(bytes)); break;
    case VALUE_INT8: write(static_cast<int32_t>(static_cast<int8_t>(bytes[0]))); break;
    // The step through int16_t keeps the sign: the bytes FF FF decode to 65535, become -1, and
    // stay -1 when widened.
    case VALUE_INT16: write(static_cast<int32_t>(static_cast<int16_t>(LittleEndian::Decode(bytes, 2)))); break;
    case VALUE_INT32: write(static_cast<int32_t>(LittleEndian::Decode(bytes, 4))); break;
    case VALUE_INT64: write(static_cast<int64_t>(LittleEndian::Decode(bytes, 8))); break;
    // A type without a decoder leaves the element as it was.
    default: break;
    }
}

// LoadRecord copies m_recordSize bytes in one go when this is true. The bytes must therefore be in
// host order and of the held type, and the size test keeps the copy inside the signal's part.
bool CLoaderSignal::IsStoredAsHeld() const
{
    // Each conversion of an element into its own value type keeps the element's bytes.
    return LittleEndian::kIsHostOrder && m_fileTypeCode == m_handler->GetValueType() && m_recordSize <= m_bytes;
}

// The record must not be null; both callers test this first.
bool CLoaderSignal::LoadElements(CDataVector* record)
{
    // The values must lie inside the record before anything is written into it.
    uint8_t* part = PartOf(*record);
    if (part == nullptr)
        throw ZavLoaderException(Poco::format("values of %s lie outside the record", m_name));
    if (m_fileTypeCode == VALUE_BLOCK || m_fileTypeCode == VALUE_XML) {
        // Such a file holds no elements to read: each item answers for itself.
        for (int i = 0; i < m_count; ++i)
            if (!LoadItem(record, i))
                return false;
        return true;
    }
    // False does not mean the record is unchanged. With four elements of 8 bytes and only 20 bytes
    // left, elements 0 and 1 are written and the answer is false.
    return LoadRecord(part, IsStoredAsHeld(),
                      [&](int element, const uint8_t* bytes) { StoreElement(*record, element, bytes); });
}

bool CLoaderSignal::LoadNext(CDataVector* record)
{
    if (m_archiveCode == 0)
        return true;
    if (record == nullptr || m_endReached || !IsOpen())
        return false;
    try {
        return LoadElements(record);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderSignal - Load", e);
    }
}

bool CLoaderSignal::Load(CDataVector* record, int fileRecordIndex)
{
    if (m_archiveCode == 0)
        return true;
    // The index is held against the number of whole records, so a cut last record can be met only
    // by LoadNext. After DropFile the count is -1 and no index passes.
    if (record == nullptr || m_endReached || !IsOpen() || fileRecordIndex < 0 || fileRecordIndex >= m_recordCount)
        return false;
    try {
        // Moves the position LoadNext reads from: after Load of index k it goes on with k + 1.
        SeekRecord(fileRecordIndex);
        return LoadElements(record);
    } catch (const Poco::Exception& e) {
        throw ZavLoaderException("LoaderSignal - Load", e);
    }
}
