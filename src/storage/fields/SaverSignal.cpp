/*
 * Turns a signal's slice of each step record into one fixed-size record of its file. The save mask
 * gives the archive code, the code gives the size of the record buffer made by CreateFile, and
 * Save and SaveSingle both convert into that buffer before one appends it and the other writes it
 * over an older record. An archive code of 0 makes creating and saving do nothing.
 */
#include "SaverSignal.h"

#include "StoredType.h"
#include "storage/Saver.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

#include <cstring>

namespace {

template <typename T>
T ReadElement(const uint8_t* part, int element)
{
    T value;
    // Copied bytewise because the values may stand at an address not aligned for T; element 3 of a
    // double slice is read from byte 24.
    std::memcpy(&value, part + static_cast<size_t>(element) * sizeof(T), sizeof(T));
    return value;
}

}  // namespace

CSaverSignal::~CSaverSignal()
{
    FinishQuietly();
    CSaverSignal::Reset();
}

void CSaverSignal::Init(CSaver* saver, CSignal* signal)
{
    // The base goes first: it raises for a null signal before the next line uses it, and it sets
    // the archive code to 0, which would undo a mask set earlier.
    CSaverField::Init(saver, signal);
    SetSaveMask(signal->GetSaveMask());
}

void CSaverSignal::SetSaveMask(int32_t word)
{
    // A word of 0x0503 gives code 5. The record buffer is sized for the code CreateFile saw, so a
    // later change of code needs the file created again.
    m_archiveCode = (static_cast<uint32_t>(word) >> 8) & 0xFF;
}

std::string CSaverSignal::GetTypeName() const
{
    return StoredType::Name(StoredCodeSet::ValueTypes, m_archiveCode);
}

int32_t CSaverSignal::GetTypeSize() const
{
    return StoredType::Size(StoredCodeSet::ValueTypes, m_archiveCode);
}

void CSaverSignal::MakeFileName()
{
    m_fileName = Poco::format("Signal_%s.dat", m_name);
}

void CSaverSignal::CreateFile()
{
    if (m_archiveCode == 0)
        return;
    try {
        WriteDataFileHead(true, true);
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so it has to be caught first to be passed
        // on as the nested cause.
        throw ZavSaverException("SaverSignal - CreateFile", e);
    } catch (const std::exception& e) {
        throw ZavSaverException(Poco::format("SaverSignal - CreateFile - unknown std - %s", std::string(e.what())));
    } catch (...) {
        throw ZavSaverException("SaverSignal - CreateFile - unknown");
    }
}

bool CSaverSignal::ConvertRecord(const CDataVector& record)
{
    const uint8_t* part = PartOf(record);
    if (part == nullptr || m_handler == nullptr)
        return false;
    const int32_t valueType = m_handler->GetValueType();
    uint8_t* buffer = m_recordBuffer.data();
    // The integer types are widened to int64_t before they come here, so only float, double and
    // int64_t reach the conversion.
    const auto store = [&](int element, auto value) {
        StoredType::StoreConverted(buffer, m_archiveCode, StoredCodeSet::ValueTypes, element, value);
    };
    for (int i = 0; i < m_count; ++i) {
        switch (valueType) {
        case VALUE_FLOAT32:
            store(i, ReadElement<float>(part, i));
            break;
        case VALUE_FLOAT64:
            store(i, ReadElement<double>(part, i));
            break;
        case VALUE_INT8:
            store(i, static_cast<int64_t>(ReadElement<int8_t>(part, i)));
            break;
        case VALUE_INT16:
            store(i, static_cast<int64_t>(ReadElement<int16_t>(part, i)));
            break;
        case VALUE_INT32:
            store(i, static_cast<int64_t>(ReadElement<int32_t>(part, i)));
            break;
        case VALUE_INT64:
            store(i, ReadElement<int64_t>(part, i));
            break;
        default:
            break;
        }
    }
    return true;
}

void CSaverSignal::Save(CDataVector* record, CDataVectorInfo* layout)
{
    if (m_archiveCode == 0 || record == nullptr || layout == nullptr || !m_file)
        return;
    try {
        // The whole record is converted before a byte is written, so a refused record leaves no
        // partial one in the file.
        if (!ConvertRecord(*record))
            throw ZavSaverException(Poco::format("values of %s lie outside the record", m_name));
        WriteRecordBuffer();
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverSignal - Save - ", e);
    }
}

void CSaverSignal::SaveSingle(CDataVector* record, int recordIndex)
{
    if (m_archiveCode == 0 || record == nullptr || !m_file || recordIndex < 0)
        return;
    try {
        // Indices count from 0 behind the head: with 16-byte records, index 10 stands at 8192 +
        // 160 = 8352. An index the file does not reach yet changes nothing.
        if (!ConvertRecord(*record))
            throw ZavSaverException(Poco::format("values of %s lie outside the record", m_name));
        // Only a record the file already holds is rewritten.
        if (m_recordSize > 0)
            WriteOver(static_cast<int64_t>(kHeadBytes) + static_cast<int64_t>(recordIndex) * m_recordSize,
                      m_recordBuffer.data(), m_recordBuffer.size());
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverSignal - Save - ", e);
    }
}
