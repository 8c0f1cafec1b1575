// Streams over an open file of the data folder, for the libraries that read and write through std::istream
// and std::ostream (the zip archive): the file is opened by the data folder's rules (DataFile), and the stream
// only moves its bytes, a block at a time.
#pragma once

#include "FileDescriptor.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class CFileDescriptorStreamBuf : public std::streambuf {
public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // Takes the open file; path names it in errors. A file taken for reading (use holds std::ios_base::in) has its
    // size taken now: its reads end only after the bytes it holds at this moment, and a failed look at it raises
    // Poco::ReadFileException naming the path and the system's reason.
    CFileDescriptorStreamBuf(CFileDescriptor file, std::string path, std::ios_base::openmode use);
    ~CFileDescriptorStreamBuf() override;
    CFileDescriptorStreamBuf(const CFileDescriptorStreamBuf&) = delete;
    CFileDescriptorStreamBuf& operator=(const CFileDescriptorStreamBuf&) = delete;

    // Writes what is gathered and closes the file; false when a byte did not reach it or the close failed.
    bool Close();
    // Why a write failed; empty while none did.
    const std::string& GetFailure() const { return m_failure; }

protected:
    int_type underflow() override;
    int_type overflow(int_type character) override;
    int sync() override;
    // Writing moves in the file (the zip archive writes each entry's head again once the entry is written), and
    // so does reading (a replay that starts again at its first record).
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool WriteGathered();

    CFileDescriptor m_file;
    std::string m_path;
    std::vector<char> m_readBlock;
    // Where the reads stand in the file, and the bytes it held when it was taken for reading: a read that finds the
    // end before them failed (the file was cut while it was read).
    uint64_t m_readAt = 0;
    uint64_t m_heldAtOpen = 0;
    std::vector<char> m_writeBlock;
    bool m_failed = false;
    std::string m_failure;
};

// A stream that reads a file of the data folder (DataFile::OpenToRead), or one opened already (OpenToReadIn). A
// read that fails raises Poco::ReadFileException naming the file and the system's reason, and so do reads that end
// before the size the file had when the stream took it: only the end of the file ends the stream.
class CDataFileInputStream : public std::istream {
public:
    explicit CDataFileInputStream(const std::string& path);
    CDataFileInputStream(CFileDescriptor file, const std::string& path);

private:
    CFileDescriptorStreamBuf m_buffer;
};

// A stream that writes a new file of the data folder (DataFile::CreateNew), or one made already (CreateNewIn).
class CDataFileOutputStream : public std::ostream {
public:
    explicit CDataFileOutputStream(const std::string& path);
    CDataFileOutputStream(CFileDescriptor file, const std::string& path);
    // Writes everything and closes the file; raises Poco::WriteFileException naming the path when a byte did
    // not reach it.
    void Close();
    // Why a write failed (a full disk), naming the path; empty while none did. A writer that finds the stream
    // bad knows no more than that.
    const std::string& GetFailure() const { return m_buffer.GetFailure(); }

private:
    std::string m_path;
    CFileDescriptorStreamBuf m_buffer;
};
