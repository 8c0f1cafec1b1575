/*
 * Stores the XML text of events in records of one fixed length, so that record k can be found by
 * arithmetic and written again. RecordOf builds the padded bytes for both Save and Rewrite.
 * CreateFile sets m_records to 0 and Save raises it, and Rewrite touches only records below that
 * count.
 */
#include "SaverEventBin.h"

#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "model/Channel.h"
#include "model/DataEvent.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/Format.h>

CSaverEventBin::~CSaverEventBin()
{
    FinishQuietly();
    CSaverEventBin::Reset();
}

void CSaverEventBin::Init(CSignal* signal, CSaver* saver, const std::string& groupName)
{
    CSaverField::Init(saver, signal);
    m_channel = signal->GetChannel();
    m_name = m_channel != nullptr ? m_channel->GetName() : m_name;
    m_groupName = groupName;
    // Group and channel name have to be set before this call, since the file name is built from
    // both.
    MakeFileName();
    SetSaveMask(signal->GetSaveMask());
    m_offset = m_handler->GetRawOffset();
    m_bytes = static_cast<int32_t>(m_handler->GetRawSize());
    m_count = static_cast<int32_t>(m_handler->GetRawCount());
    m_elementSize = m_handler->GetRawElementSize();
}

void CSaverEventBin::Reset()
{
    CSaverField::Reset();
    m_groupName.clear();
    m_channel = nullptr;
}

void CSaverEventBin::SetSaveMask(int32_t word)
{
    (void)word;
    // The word is ignored in favour of the signal's own mask. Without a signal the code is 0,
    // which is not the block code, so nothing is written.
    m_archiveCode = m_signal != nullptr ? (static_cast<uint32_t>(m_signal->GetSaveMask()) & 0xFF) : 0;
}

int32_t CSaverEventBin::GetTypeSize() const
{
    return m_handler != nullptr ? m_handler->GetRawElementSize() : 0;
}

void CSaverEventBin::MakeFileName()
{
    m_fileName = Poco::format("Channel_%s_%s.dat", m_groupName, m_name);
}

void CSaverEventBin::CreateFile()
{
    // Reset before the archive check, so the count is 0 even when no file is made.
    m_records = 0;
    if (m_archiveCode != kBlockArchiveCode)
        return;
    try {
        WriteDataFileHead(false, false);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverEventBin - CreateFile", e);
    }
}

std::string CSaverEventBin::RecordOf(const CDataVector* record) const
{
    const auto* event = dynamic_cast<const CDataEvent*>(record);
    // An empty string tells the callers that the record is no event; they then write nothing and
    // count nothing.
    if (event == nullptr)
        return "";
    const int32_t recordBytes = m_bytes;
    if (event->GetCodeSize() > recordBytes)
        throw ZavSaverException(
            Poco::format("Incorrect length of data type: max = %d B, curr = %d B", recordBytes, event->GetCodeSize()));
    std::string text = event->WriteXml();
    // The limit is inclusive: with records of 1000 bytes, a text of 1000 bytes fits and has no
    // zero after it, while 1001 bytes are refused.
    if (text.size() > static_cast<size_t>(recordBytes))
        throw ZavSaverException(Poco::format("Incorrect length of data type: max = %d B, curr = %d B", recordBytes,
                                             static_cast<int>(text.size())));
    text.resize(static_cast<size_t>(recordBytes), '\0');
    return text;
}

void CSaverEventBin::Save(CDataVector* record, CDataVectorInfo* layout)
{
    (void)layout;
    if (m_archiveCode != kBlockArchiveCode || !m_file)
        return;
    try {
        const std::string bytes = RecordOf(record);
        if (bytes.empty())
            return;
        m_file->Write(bytes);
        // Counted only after the write has returned, so a write that throws does not raise the
        // count.
        ++m_records;
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverEventBin - Save", e);
    }
}

void CSaverEventBin::Rewrite(int64_t k, const CDataVector* event)
{
    // k equal to the count is refused as well, so this call never adds a record.
    if (m_archiveCode != kBlockArchiveCode || !m_file || k < 0 || k >= m_records)
        return;
    try {
        const std::string bytes = RecordOf(event);
        // With the head of 8192 bytes and records of 1000 bytes, record 2 is written at 10192.
        if (!bytes.empty())
            WriteOver(static_cast<int64_t>(kHeadBytes) + k * static_cast<int64_t>(m_bytes), bytes.data(),
                      bytes.size());
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverEventBin - Rewrite", e);
    }
}
