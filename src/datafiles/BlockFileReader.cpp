#include "BlockFileReader.h"

#include "DataFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CBlockFileReader::CBlockFileReader(const std::string& path, size_t blockBytes)
    : CBlockFileReader(DataFile::OpenToRead(path), path, blockBytes)
{
}

CBlockFileReader::CBlockFileReader(CFileDescriptor file, const std::string& path, size_t blockBytes)
    : m_path(path), m_file(std::move(file)), m_blockBytes(std::max<size_t>(blockBytes, 1))
{
    // A file smaller than a block needs no more room than it has: a replay keeps a block for every file.
    // A size that cannot be learnt is a read that failed, never a file of no bytes (which a loader would take
    // for a damaged one).
    struct stat status {};
    if (::fstat(m_file.Get(), &status) != 0)
        throw Poco::ReadFileException(DataFile::CallFailure("stat", m_path, errno));
    if (status.st_size >= 0)
        m_sizeAtOpen = static_cast<uint64_t>(status.st_size);
    m_blockBytes = std::max<size_t>(std::min<uint64_t>(m_blockBytes, m_sizeAtOpen), 1);
}

CBlockFileReader::~CBlockFileReader() = default;

size_t CBlockFileReader::Read(void* target, size_t count)
{
    auto* bytes = static_cast<uint8_t*>(target);
    size_t copied = 0;
    while (copied < count) {
        const bool inBlock = m_position >= m_blockStart && m_position < m_blockStart + m_blockLength;
        if (!inBlock && !FillBlock())
            break;
        const size_t offset = static_cast<size_t>(m_position - m_blockStart);
        const size_t piece = std::min(count - copied, m_blockLength - offset);
        std::memcpy(bytes + copied, m_block.data() + offset, piece);
        copied += piece;
        m_position += piece;
    }
    return copied;
}

size_t CBlockFileReader::ReadAt(uint64_t position, void* target, size_t count)
{
    return ReadFromFile(position, target, count);
}

void CBlockFileReader::Seek(uint64_t position)
{
    m_position = position;
}

bool CBlockFileReader::FillBlock()
{
    if (m_block.empty())
        m_block.resize(m_blockBytes);
    m_blockStart = m_position;
    // A read that fails leaves no block: the bytes the block holds then are another place's, or half read.
    m_blockLength = 0;
    m_blockLength = ReadFromFile(m_position, m_block.data(), m_block.size());
    return m_blockLength > 0;
}

size_t CBlockFileReader::ReadFromFile(uint64_t position, void* target, size_t count)
{
    // Plain reads from where the last one ended: a file read in sequence costs no seek.
    if (position != m_fileOffset) {
        if (::lseek(m_file.Get(), static_cast<off_t>(position), SEEK_SET) < 0)
            throw Poco::ReadFileException(DataFile::CallFailure("lseek", m_path, errno));
        m_fileOffset = position;
    }
    auto* bytes = static_cast<uint8_t*>(target);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_file.Get(), bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Poco::ReadFileException(DataFile::CallFailure("read", m_path, errno));
        // The file held these bytes when it was opened: reads that end before them failed, and are never taken
        // for the file's end.
        if (got == 0 && position + done < m_sizeAtOpen)
            throw Poco::ReadFileException(DataFile::EndedEarly(m_path, position + done, m_sizeAtOpen));
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
        m_fileOffset += static_cast<uint64_t>(got);
    }
    return done;
}
