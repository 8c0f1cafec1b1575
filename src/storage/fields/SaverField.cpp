/*
 * Carries the file work that the derived fields share, from binding a field to its signal's slice
 * of a step record to closing its file. Init comes first, because later steps use the file name,
 * slice and value count it sets. A failed write surfaces when Flush, RequireWritten or the close
 * asks the buffered writer for it, and m_failureRaised keeps the close silent about one already
 * reported. MarkWhole and CutToWhole form a pair: one notes a length while the file is open, the
 * other cuts the closed file to it.
 */
#include "SaverField.h"

#include "StoragePath.h"
#include "storage/Saver.h"

#include "core/DataVector.h"
#include "core/ZavException.h"
#include "datafiles/BufferedFileWriter.h"
#include "datafiles/DataFile.h"
#include "model/DataModel.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

#include <exception>
#include <cerrno>
#include <unistd.h>

CSaverField::CSaverField() = default;

CSaverField::~CSaverField()
{
    CSaverField::Reset();
    if (m_file)
        m_file->Close();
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
    // Leaves m_file alone: the stream has to be finished first, while m_owner and m_fileName can
    // still name its path in a failure message.
    m_name.clear();
    m_fileName.clear();
    m_index = -1;
    m_offset = m_bytes = m_count = m_elementSize = m_archiveCode = 0;
    m_logger = nullptr;
    m_owner = nullptr;
    m_signal = nullptr;
    m_handler = nullptr;
    m_recordBuffer.clear();
    m_recordSize = 0;
    m_failureRaised = false;
    m_wholeBytes = -1;
}

void CSaverField::Finish()
{
    m_recordBuffer.clear();
    CloseStream();
}

void CSaverField::CloseStream()
{
    if (!m_file)
        return;
    const bool closed = m_file->Close();
    // The reason is read before the writer is dropped, and the writer is dropped before anything
    // is raised, so a second Finish finds no stream and returns.
    const std::string reason = m_file->GetFailureReason();
    m_file.reset();
    if (!closed && !m_failureRaised)
        FailWrite("Finish", reason);
}

void CSaverField::FailWrite(const char* operation)
{
    FailWrite(operation, m_file ? m_file->GetFailureReason() : std::string());
}

void CSaverField::FailWrite(const char* operation, const std::string& reason)
{
    m_failureRaised = true;
    // The operating system's cause tells a full disk from a size limit or a lost device.
    throw ZavSaverException(Poco::format("SaverField - %s - cannot write %s%s", std::string(operation), GetPath(),
                                         reason.empty() ? std::string() : ": " + reason));
}

void CSaverField::FinishQuietly()
{
    // Called from a derived destructor, the virtual Finish still reaches that class's own
    // override; from the base destructor it no longer would.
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
    // A cause without a separator goes on as the exception caught, its type kept; causes a and b
    // become "a; b" in one ZavSaverException.
    if (first && causes.find("; ") == std::string::npos)
        std::rethrow_exception(first);
    if (first)
        throw ZavSaverException(causes);
}

void CSaverField::Flush()
{
    if (!m_file)
        return;
    if (!m_file->Flush())
        FailWrite("Flush");
}

void CSaverField::MarkWhole()
{
    // Where the field writes next, which is known without asking the operating system.
    if (m_file)
        m_wholeBytes = m_file->GetPosition();
}

// With the head of 8192 bytes and ten whole records of 16 bytes the mark is 8352, so part of an
// eleventh record is cut off. Runs before Reset, which forgets the mark and the path.
void CSaverField::CutToWhole()
{
    // No step was marked since the file was made, so it keeps its length.
    if (m_wholeBytes < 0)
        return;
    const std::string path = GetPath();
    try {
        // The file this run made, opened again never through a link: a name that leads elsewhere now is not cut.
        const CFileDescriptor file = OpenOwnFileToChange();
        if (::ftruncate(file.Get(), static_cast<off_t>(m_wholeBytes)) != 0)
            throw Poco::WriteFileException(DataFile::CallFailure("ftruncate", path, errno));
    } catch (const Poco::Exception& e) {
        throw ZavSaverException(Poco::format("SaverField - Stop - cannot cut %s: %s", path, e.displayText()));
    }
}

std::string CSaverField::GetPath() const
{
    return m_owner != nullptr ? m_owner->PathToWrite(m_fileName) : StoragePath::Join("", m_fileName);
}

CFileDescriptor CSaverField::CreateOwnFile() const
{
    return m_owner != nullptr ? m_owner->CreateFileToWrite(m_fileName) : DataFile::CreateNew(GetPath());
}

CFileDescriptor CSaverField::OpenOwnFileToChange(int extraFlags) const
{
    return m_owner != nullptr ? m_owner->OpenOwnFile(m_fileName, extraFlags)
                              : DataFile::OpenOwnToChange(GetPath(), extraFlags);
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
    // Closes this class's own stream only, whatever a derived Finish does, and may still raise for
    // the old file; the failure flag belongs to that file and is therefore cleared afterwards.
    CSaverField::Finish();
    m_failureRaised = false;
    m_wholeBytes = -1;
    m_file = std::make_unique<CBufferedFileWriter>(CreateOwnFile(), path);
    m_file->Write(head);
    // A head text of 3000 bytes gets 5192 spaces, so record n starts at 8192 + n * m_recordSize
    // whatever the text's length.
    m_file->Write(std::string(static_cast<size_t>(kHeadBytes) - head.size(), ' '));
    // The head is complete in the file before the first record is produced.
    const bool written = m_file->Flush();
    if (withRecordBuffer) {
        // The save mask has to be set by now where the type size follows from it: 4 bytes and 3
        // values give a 12-byte record.
        m_recordSize = GetTypeSize() * m_count;
        m_recordBuffer.assign(static_cast<size_t>(m_recordSize > 0 ? m_recordSize : 0), 0);
    }
    if (!written)
        throw Poco::WriteFileException(path);
}

void CSaverField::WriteRecordBuffer()
{
    if (!m_file || m_recordBuffer.empty())
        return;
    m_file->Write(m_recordBuffer.data(), m_recordBuffer.size());
}

bool CSaverField::WriteOver(int64_t position, const void* bytes, size_t count)
{
    if (!m_file || position < 0)
        return false;
    const int64_t end = m_file->GetPosition();
    // With five 12-byte records behind the head the file ends at 8252: record 4 covers 8240 to
    // 8252 and may be rewritten, while record 5 would end at 8264 and is refused.
    if (position + static_cast<int64_t>(count) > end)
        return false;
    m_file->Seek(position);
    m_file->Write(bytes, count);
    // Without going back to the end, the next appended record would land on the ones after this
    // position.
    m_file->Seek(end);
    return true;
}

const uint8_t* CSaverField::PartOf(const CDataVector& record) const
{
    if (record.GetData() == nullptr || m_offset < 0 || m_bytes < 0 || m_offset + m_bytes > record.GetSize())
        return nullptr;
    return record.GetData() + m_offset;
}

void CSaverField::RequireWritten()
{
    if (m_file && m_file->HasFailed())
        FailWrite("Save");
}
