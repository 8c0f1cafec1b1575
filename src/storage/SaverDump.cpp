/*
 * Appends raw blocks of received bytes to a binary file for one device and pushes each block out
 * as it arrives. Init supplies the data model and the device name that CreateFile builds the path
 * from, so it has to come first; until a file is open, Save drops its input silently. The writer
 * works on the stream held beside it, so both are made together and the writer is released first.
 * Finish reports a failed close, while the destructor and a repeated CreateFile swallow it.
 */
#include "SaverDump.h"

#include "core/ZavException.h"
#include "datafiles/FileDescriptorStream.h"
#include "model/DataModel.h"

#include <Poco/BinaryWriter.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cstring>

CSaverDump::CSaverDump()
{
    Reset();
}

CSaverDump::~CSaverDump()
{
    try {
        Finish();
    } catch (...) {
        // A destructor reports nothing; Finish is the place to see close failures.
    }
    Reset();
    CloseStream();
}

void CSaverDump::Reset()
{
    m_deviceName.clear();
    m_filePath.clear();
    m_dataModel = nullptr;
    m_logger = nullptr;
    m_writer.reset();
}

void CSaverDump::CloseStream()
{
    m_writer.reset();
    try {
        if (m_stream)
            m_stream->Close();
    } catch (const Poco::Exception&) {
        // Dropping a dump reports nothing; Finish is the place to see close failures.
    }
    m_stream.reset();
}

void CSaverDump::Init(CDataModel* dataModel, const std::string& deviceName)
{
    m_deviceName = deviceName;
    if (dataModel == nullptr)
        throw ZavSaverException("SaverDump - Init - incorrect pointer");
    m_dataModel = dataModel;
}

void CSaverDump::CreateFile()
{
    try {
        if (m_dataModel == nullptr)
            throw ZavSaverException("SaverDump - Init - incorrect pointer");
        CloseStream();
        Poco::Path path(m_dataModel->GetMeasurementPath());
        path.makeDirectory();
        path.setFileName(Poco::format("Channels_%s_dump", m_deviceName));
        path.setExtension("dat");
        // Made new: whatever held the name is removed as an entry, never written through.
        auto stream = std::make_unique<CDataFileOutputStream>(path.toString());
        // Set only once the stream exists, so a failed creation leaves the previous path in place.
        // For device "A1" the name is "Channels_A1_dump.dat".
        m_filePath = path.toString();
        m_stream = std::move(stream);
        m_writer = std::make_unique<Poco::BinaryWriter>(*m_stream, Poco::BinaryWriter::LITTLE_ENDIAN_BYTE_ORDER);
    } catch (const Poco::Exception& e) {
        throw ZavSaverException("SaverDump::CreateFile", e);
    }
}

void CSaverDump::SetSeparator(const void* bytes, int count)
{
    // A count of 300 is cut to 255, while a negative count or a null pointer gives 0, which turns
    // the separator off.
    SeparatorSize = bytes == nullptr ? 0 : std::clamp(count, 0, kSeparatorCapacityBytes);
    if (SeparatorSize > 0)
        std::memcpy(Separator.data(), bytes, static_cast<size_t>(SeparatorSize));
}

void CSaverDump::Save(const void* bytes, int count)
{
    if (!m_writer || bytes == nullptr || count <= 0)
        return;
    m_writer->writeRaw(static_cast<const char*>(bytes), count);
    // The public separator may have been set to any size; never read past its block.
    const int separatorSize = std::clamp(SeparatorSize, 0, kSeparatorCapacityBytes);
    if (separatorSize > 0)
        m_writer->writeRaw(reinterpret_cast<const char*>(Separator.data()), separatorSize);
    m_writer->flush();
    // One check after the flush covers block and separator, because a stream's error state
    // persists once set.
    if (!m_writer->good())
        throw ZavSaverException("SaverDump - Save");
}

void CSaverDump::Finish()
{
    try {
        // A second call, or one before any file was created, ends here without error.
        if (!m_stream)
            return;
        m_writer.reset();
        m_stream->Close();
        m_stream.reset();
    } catch (const Poco::Exception& e) {
        // The stream is dropped on failure too, so a later Finish returns quietly instead of
        // raising the same error again.
        m_stream.reset();
        throw ZavSaverException("SaverDump - Finish - ", e);
    }
}

Poco::Logger& CSaverDump::GetLogger()
{
    if (m_logger == nullptr)
        m_logger = &Poco::Logger::get("ZavLogger");
    return *m_logger;
}
