#include "BlockFileReader.h"

#include "DataFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    m_sizeAtOpen = DataFile::SizeOf(m_file, m_path);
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
        // Counted from the file's start: its end comes only after the bytes it held when it was opened.
        const size_t got = DataFile::ReadHeld(m_file, bytes + done, count - done, position + done, m_sizeAtOpen, m_path);
        if (got == 0)
            break;
        done += got;
        m_fileOffset += got;
    }
    return done;
}
