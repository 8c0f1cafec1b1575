/*
 * Gathers written bytes in memory and passes them to the file in large writes, once a limit is
 * reached or on a seek, flush or close. The first failure sticks: later writes are dropped and
 * Flush, Seek and Close return false. Close has to be called before destruction, since the
 * destructor does not flush.
 */
#include "BufferedFileWriter.h"

#include "DataFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

CBufferedFileWriter::CBufferedFileWriter(const std::string& path) : m_path(path), m_file(DataFile::CreateNew(path)) {}

CBufferedFileWriter::CBufferedFileWriter(CFileDescriptor file, const std::string& path)
    : m_path(path), m_file(std::move(file))
{
}

CBufferedFileWriter::~CBufferedFileWriter() = default;

void CBufferedFileWriter::Write(const void* bytes, size_t count)
{
    if (m_failed || !m_file.IsOpen() || count == 0)
        return;
    const auto* first = static_cast<const uint8_t*>(bytes);
    m_gathered.insert(m_gathered.end(), first, first + count);
    if (m_gathered.size() >= kGatherLimitBytes)
        Flush();
}

bool CBufferedFileWriter::Seek(int64_t position)
{
    // Gathered bytes belong at the old position, so they go out before the offset moves.
    if (!Flush())
        return false;
    if (position == m_gatheredAt)
        return true;
    // No gap can arise: with 100 bytes written, 100 is accepted and 101 fails the writer for good.
    if (position < 0 || position > m_writtenLength) {
        Fail(EINVAL);
        return false;
    }
    if (::lseek(m_file.Get(), static_cast<off_t>(position), SEEK_SET) < 0) {
        Fail(errno);
        return false;
    }
    m_gatheredAt = position;
    return true;
}

bool CBufferedFileWriter::Flush()
{
    if (m_failed || !m_file.IsOpen())
        return false;
    size_t written = 0;
    while (written < m_gathered.size()) {
        const ssize_t bytes = ::write(m_file.Get(), m_gathered.data() + written, m_gathered.size() - written);
        if (bytes < 0 && errno == EINTR)
            continue;
        if (bytes <= 0) {
            // What reached the file stays: the saver cuts every file back to the steps all of them hold.
            Fail(bytes < 0 ? errno : 0);
            break;
        }
        written += static_cast<size_t>(bytes);
    }
    // After a partial write only the accepted bytes count; the rest are discarded below.
    m_gatheredAt += static_cast<int64_t>(written);
    // Rewriting 10 bytes at 40 of 100 leaves the length at 100.
    m_writtenLength = std::max(m_writtenLength, m_gatheredAt);
    m_gathered.clear();
    return !m_failed;
}

bool CBufferedFileWriter::Close()
{
    if (!m_file.IsOpen())
        return !m_failed;
    const bool flushed = Flush();
    const bool closed = m_file.Close() == 0;
    const int closeError = errno;
    // An earlier failure keeps its reason.
    if (!closed && !m_failed)
        Fail(closeError);
    return flushed && closed;
}

void CBufferedFileWriter::Fail(int error)
{
    m_failed = true;
    // A write that took no byte without an error is what a full file system does on some kernels.
    m_failureReason = error != 0 ? std::strerror(error) : std::strerror(ENOSPC);
}

int64_t CBufferedFileWriter::GetLength() const
{
    return std::max(m_writtenLength, GetPosition());
}
