#include "FileDescriptorStream.h"

#include "DataFile.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <unistd.h>
#include <utility>

CFileDescriptorStreamBuf::CFileDescriptorStreamBuf(CFileDescriptor file, std::string path, std::ios_base::openmode use)
    : m_file(std::move(file)), m_path(std::move(path))
{
    m_writeBlock.resize(kBlockBytes);
    setp(m_writeBlock.data(), m_writeBlock.data() + m_writeBlock.size());
    if ((use & std::ios_base::in) != 0 && m_file.IsOpen()) {
        m_readAt = DataFile::PositionOf(m_file, m_path);
        m_heldAtOpen = DataFile::SizeOf(m_file, m_path);
    }
}

CFileDescriptorStreamBuf::~CFileDescriptorStreamBuf()
{
    Close();
}

bool CFileDescriptorStreamBuf::Close()
{
    if (!m_file.IsOpen())
        return !m_failed;
    const bool written = WriteGathered();
    return m_file.Close() == 0 && written;
}

CFileDescriptorStreamBuf::int_type CFileDescriptorStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!m_file.IsOpen())
        return traits_type::eof();
    m_readBlock.resize(kBlockBytes);
    // Neither a read that fails nor one that ends before the bytes the file held is its end: a reader that took
    // them for one would hold the file cut short (an archive that packs a part of it as the whole).
    const std::size_t got =
        DataFile::ReadHeld(m_file, m_readBlock.data(), m_readBlock.size(), m_readAt, m_heldAtOpen, m_path);
    if (got == 0)
        return traits_type::eof();
    m_readAt += got;
    setg(m_readBlock.data(), m_readBlock.data(), m_readBlock.data() + got);
    return traits_type::to_int_type(*gptr());
}

CFileDescriptorStreamBuf::int_type CFileDescriptorStreamBuf::overflow(int_type character)
{
    if (!WriteGathered())
        return traits_type::eof();
    if (!traits_type::eq_int_type(character, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(character);
        pbump(1);
    }
    return traits_type::not_eof(character);
}

int CFileDescriptorStreamBuf::sync()
{
    return WriteGathered() ? 0 : -1;
}

CFileDescriptorStreamBuf::pos_type CFileDescriptorStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                                     std::ios_base::openmode which)
{
    const pos_type failed(off_type(-1));
    if (!m_file.IsOpen())
        return failed;
    const int whence = direction == std::ios_base::beg ? SEEK_SET : direction == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    if ((which & std::ios_base::out) != 0) {
        // A writing stream: what it gathered goes to the file first.
        if (!WriteGathered())
            return failed;
        const off_t position = ::lseek(m_file.Get(), static_cast<off_t>(offset), whence);
        return position < 0 ? failed : pos_type(off_type(position));
    }
    if ((which & std::ios_base::in) == 0)
        return failed;
    // A reading stream (a replay that starts again): the file stands behind the bytes read ahead and not yet
    // taken, which are dropped once it moved.
    if (direction == std::ios_base::cur)
        offset -= static_cast<off_type>(egptr() - gptr());
    const off_t position = ::lseek(m_file.Get(), static_cast<off_t>(offset), whence);
    if (position < 0)
        return failed;
    setg(nullptr, nullptr, nullptr);
    m_readAt = static_cast<uint64_t>(position);
    return pos_type(off_type(position));
}

CFileDescriptorStreamBuf::pos_type CFileDescriptorStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

bool CFileDescriptorStreamBuf::WriteGathered()
{
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count > 0 && !m_failed && m_file.IsOpen()) {
        try {
            DataFile::WriteAll(m_file, pbase(), count, m_path);
        } catch (const Poco::Exception& e) {
            m_failed = true;
            // The bare words of the call, the file and the system's reason, as every failure of a file is told.
            m_failure = e.message();
        }
    }
    setp(m_writeBlock.data(), m_writeBlock.data() + m_writeBlock.size());
    return !m_failed;
}

CDataFileInputStream::CDataFileInputStream(const std::string& path)
    : CDataFileInputStream(DataFile::OpenToRead(path), path)
{
}

CDataFileInputStream::CDataFileInputStream(CFileDescriptor file, const std::string& path)
    : std::istream(nullptr), m_buffer(std::move(file), path, std::ios_base::in)
{
    rdbuf(&m_buffer);
    // The read's failure reaches the reader as it was raised, naming the file and the cause, through every
    // operation of the stream, also those of a library that only looks at good() (the zip writer's copy).
    exceptions(std::ios::badbit);
}

CDataFileOutputStream::CDataFileOutputStream(const std::string& path)
    : CDataFileOutputStream(DataFile::CreateNew(path), path)
{
}

CDataFileOutputStream::CDataFileOutputStream(CFileDescriptor file, const std::string& path)
    : std::ostream(nullptr), m_path(path), m_buffer(std::move(file), path, std::ios_base::out)
{
    rdbuf(&m_buffer);
}

void CDataFileOutputStream::Close()
{
    flush();
    if (!m_buffer.Close() || bad())
        throw Poco::WriteFileException(
            m_buffer.GetFailure().empty() ? Poco::format("close %s", m_path) : m_buffer.GetFailure());
}
