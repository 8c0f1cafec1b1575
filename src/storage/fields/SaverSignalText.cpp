/*
 * Turns one signal's values from a step record into a tab-separated line of text and hands it to
 * the open file. The archive code taken from the mask decides everything: while it is 0, Save
 * returns at once. Otherwise Save finds the signal's bytes in the record, converts each element to
 * double and formats it by that code.
 */
#include "SaverSignalText.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

namespace {

struct NumberFormat {
    int width;
    int digitsAfterPoint;
};

bool FormatOf(int32_t code, NumberFormat& format)
{
    switch (code) {
    case 1: format = {10, 3}; return true;
    case 2: format = {15, 7}; return true;
    case 3: format = {25, 15}; return true;
    default: return false;
    }
}

}  // namespace

void CSaverSignalText::SetSaveMask(int32_t word)
{
    // Only the third byte counts: 0x01020304 gives code 2.
    m_archiveCode = (static_cast<uint32_t>(word) >> 16) & 0xFF;
}

void CSaverSignalText::MakeFileName()
{
    m_fileName = Poco::format("Signal_%s.txt", m_name);
}

std::string CSaverSignalText::FormatNumber(int32_t code, double value)
{
    NumberFormat format{};
    if (!FormatOf(code, format))
        return "";
    // Right-aligned in the field; a longer text is not cut.
    std::string text = TextFormat::FormatExponent3(value, format.digitsAfterPoint);
    // With code 1, a text of 9 characters gets one blank in front. The test also keeps the
    // unsigned subtraction from wrapping when the text is wider than the field.
    if (text.size() < static_cast<size_t>(format.width))
        text.insert(0, static_cast<size_t>(format.width) - text.size(), ' ');
    return text;
}

void CSaverSignalText::Save(CDataVector* record, CDataVectorInfo* layout)
{
    if (m_archiveCode == 0 || record == nullptr || layout == nullptr || !m_file)
        return;
    try {
        const uint8_t* part = PartOf(*record);
        if (part == nullptr)
            throw ZavSaverException(Poco::format("values of %s lie outside the record", m_name));
        const int32_t valueType = m_handler->GetValueType();
        m_line.clear();
        for (int i = 0; i < m_count; ++i) {
            const double value = DataTypeInfo::ToFloat64(valueType, part + static_cast<size_t>(i) * m_elementSize);
            m_line += FormatNumber(m_archiveCode, value);
            m_line += '\t';
        }
        m_line += "\r\n";
        m_file->Write(m_line);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverSignalText - Save", e);
    }
}
