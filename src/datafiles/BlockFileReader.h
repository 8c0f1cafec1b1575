// The file a loader field reads its records from. A replay reads every stored file record by record and a
// record element by element, so each of those reads must not cost a system call: the bytes are taken from
// the file a block at a time, with one read call, and every read of an element or a record is served from
// the block; a record that spans the end of a block is put together from that block and the next. A seek
// within the block moves no bytes.
//
// Nothing is read before the first read asks for it, so opening a file (which reads only its head, with a
// read of its own) does not yet take its records. The file is read with plain read calls from where the last
// one ended; only a read elsewhere moves the descriptor first.
#pragma once

#include "FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBlockFileReader {
public:
    static constexpr size_t kBlockBytes = 64 * 1024;

    // Opens the file for reading (DataFile::OpenToRead: it must be a regular file, which is checked without
    // blocking), with blocks of the size given or of the file's size if that is smaller; a file that cannot be
    // opened raises the Poco file exception of the cause, naming the path.
    explicit CBlockFileReader(const std::string& path, size_t blockBytes = kBlockBytes);
    // Reads a file opened already (through the folder that holds it, say); path names it in failures.
    CBlockFileReader(CFileDescriptor file, const std::string& path, size_t blockBytes = kBlockBytes);
    ~CBlockFileReader();
    CBlockFileReader(const CBlockFileReader&) = delete;
    CBlockFileReader& operator=(const CBlockFileReader&) = delete;

    // Copies up to count bytes from the read position into the target and moves the position behind them;
    // the number copied, fewer than count only where the file ends. A failed read raises
    // Poco::ReadFileException naming the path, and so do reads that end before the size the file had when it
    // was opened.
    size_t Read(void* target, size_t count);
    // Copies up to count bytes from the given place of the file into the target, straight from the file:
    // neither the block nor the read position changes. The number copied; a failed read raises as Read.
    size_t ReadAt(uint64_t position, void* target, size_t count);
    // Moves the read position to the byte of the file given.
    void Seek(uint64_t position);
    uint64_t GetPosition() const { return m_position; }
    // The file's size when it was opened.
    uint64_t GetSizeAtOpen() const { return m_sizeAtOpen; }

private:
    // Reads the block that begins at the read position; false at the end of the file.
    bool FillBlock();
    // The number of bytes read from the position into the target, which only a read error makes fewer than
    // count short of the file's end.
    size_t ReadFromFile(uint64_t position, void* target, size_t count);

    std::string m_path;
    CFileDescriptor m_file;
    // The size of the block, no larger than the file was at its opening; the block is made at the first read.
    size_t m_blockBytes;
    std::vector<uint8_t> m_block;
    // The file's bytes [m_blockStart, m_blockStart + m_blockLength) are in the block.
    uint64_t m_blockStart = 0;
    size_t m_blockLength = 0;
    uint64_t m_position = 0;
    uint64_t m_sizeAtOpen = 0;
    // Where the descriptor's own offset stands.
    uint64_t m_fileOffset = 0;
};
