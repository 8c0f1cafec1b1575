#include "SaverField.h"

#include "StoragePath.h"
#include "storage/Saver.h"

#include "core/DataVector.h"
#include "core/ZavException.h"
#include "model/DataModel.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include <Poco/BinaryWriter.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <exception>

CSaverField::CSaverField() = default;

CSaverField::~CSaverField()
{
    CSaverField::Reset();
    if (m_stream)
        m_stream->close();
}

void CSaverField::Init(CSaver* saver, CSignal* signal)
{
    m_owner = saver;
    m_signal = signal;
    m_name = signal != nullptr ? signal->GetSymbol() : "";
    MakeFileName();
    m_archiveCode = 0;
    m_handler = signal != nullptr ? signal->GetDataHandler() : nullptr;
    if (m_handler == nullptr)
        throw ZavSaverException(Poco::format("SaverField - Init - Incorrect signal (%s) handler", m_name));
    m_offset = m_handler->GetValueOffset();
    m_bytes = static_cast<int32_t>(m_handler->GetValueSize());
    m_count = static_cast<int32_t>(m_handler->GetValueCount());
    m_elementSize = m_handler->GetValueElementSize();
}

void CSaverField::Reset()
{
    m_name.clear();
    m_fileName.clear();
    m_index = -1;
    m_offset = m_bytes = m_count = m_elementSize = m_archiveCode = 0;
    m_logger = nullptr;
    m_owner = nullptr;
    m_signal = nullptr;
    m_handler = nullptr;
    m_writer.reset();
    m_recordBuffer.clear();
    m_recordSize = 0;
    m_failureRaised = false;
    m_wholeBytes = -1;
}

void CSaverField::Finish()
{
    m_recordBuffer.clear();
    m_writer.reset();
    CloseStream();
}

void CSaverField::CloseStream()
{
    if (!m_stream)
        return;
    // close() ignores a short final write, so the rest is flushed and examined first.
    m_stream->flush();
    const bool flushed = m_stream->good();
    m_stream->close();
    const bool closed = m_stream->good();
    m_stream.reset();
    if ((!flushed || !closed) && !m_failureRaised)
        FailWrite("Finish");
}

void CSaverField::FailWrite(const char* operation)
{
    m_failureRaised = true;
    throw ZavSaverException(Poco::format("SaverField - %s - cannot write %s", std::string(operation), GetPath()));
}

void CSaverField::FinishQuietly()
{
    try {
        Finish();
    } catch (const Poco::Exception&) {
    }
}

void CSaverField::FinishEach(const std::vector<CSaverField*>& fields)
{
    std::exception_ptr first;
    std::string causes;
    for (CSaverField* field : fields) {
        try {
            if (field != nullptr)
                field->Finish();
        } catch (const Poco::Exception& e) {
            if (!first)
                first = std::current_exception();
            causes += (causes.empty() ? "" : "; ") + CDataModel::MessageForNotification(e);
        }
    }
    if (first && causes.find("; ") == std::string::npos)
        std::rethrow_exception(first);
    if (first)
        throw ZavSaverException(causes);
}

void CSaverField::Flush()
{
    if (!m_stream)
        return;
    m_stream->flush();
    if (!m_stream->good())
        FailWrite("Flush");
}

void CSaverField::MarkWhole()
{
    if (!m_stream)
        return;
    const std::streamoff length = m_stream->tellp();
    if (length >= 0)
        m_wholeBytes = static_cast<int64_t>(length);
}

void CSaverField::CutToWhole()
{
    if (m_wholeBytes < 0)
        return;
    const std::string path = GetPath();
    try {
        Poco::File(path).setSize(static_cast<Poco::File::FileSize>(m_wholeBytes));
    } catch (const Poco::Exception& e) {
        throw ZavSaverException(Poco::format("SaverField - Stop - cannot cut %s: %s", path, e.displayText()));
    }
}

std::string CSaverField::GetPath() const
{
    return m_owner != nullptr ? m_owner->PathToWrite(m_fileName) : StoragePath::Join("", m_fileName);
}

std::string CSaverField::GetSignalName() const
{
    return m_signal != nullptr ? m_signal->GetName() : "";
}

std::string CSaverField::GetDeviceSN() const
{
    if (m_owner == nullptr || m_owner->GetDataModel() == nullptr)
        return "";
    const CSegment* segment = m_owner->GetDataModel()->GetSegmentOfSignal(m_signal);
    return segment != nullptr ? segment->GetDeviceSN() : "";
}

Poco::Logger& CSaverField::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}

void CSaverField::WriteDataFileHead(bool isSignalFile, bool withRecordBuffer)
{
    const std::string head = m_owner->WriteFileHeader(this, isSignalFile);
    if (head.size() > static_cast<size_t>(kHeadBytes))
        throw ZavSaverException(Poco::format("SaverField - CreateFile - head of %s has %s bytes, more than %d",
                                             m_fileName, std::to_string(head.size()), kHeadBytes));
    const std::string path = GetPath();
    CSaverField::Finish();
    m_failureRaised = false;
    m_wholeBytes = -1;
    m_stream = std::make_unique<Poco::FileOutputStream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
    m_stream->write(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string padding(static_cast<size_t>(kHeadBytes) - head.size(), ' ');
    m_stream->write(padding.data(), static_cast<std::streamsize>(padding.size()));
    // The head is complete in the file before the first record is produced.
    m_stream->flush();
    m_writer = std::make_unique<Poco::BinaryWriter>(*m_stream, Poco::BinaryWriter::LITTLE_ENDIAN_BYTE_ORDER);
    if (withRecordBuffer) {
        m_recordSize = GetTypeSize() * m_count;
        m_recordBuffer.assign(static_cast<size_t>(m_recordSize > 0 ? m_recordSize : 0), 0);
    }
    if (!m_stream->good())
        throw Poco::WriteFileException(path);
}

void CSaverField::WriteRecordBuffer()
{
    if (!m_writer || m_recordBuffer.empty())
        return;
    m_writer->writeRaw(reinterpret_cast<const char*>(m_recordBuffer.data()),
                       static_cast<std::streamsize>(m_recordBuffer.size()));
}

const uint8_t* CSaverField::PartOf(const CDataVector& record) const
{
    if (record.GetData() == nullptr || m_offset < 0 || m_bytes < 0 || m_offset + m_bytes > record.GetSize())
        return nullptr;
    return record.GetData() + m_offset;
}

void CSaverField::RequireWritten()
{
    if (m_stream && !m_stream->good())
        FailWrite("Save");
}
