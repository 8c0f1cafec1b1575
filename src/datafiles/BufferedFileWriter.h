// The file a saver field writes. What the field writes is gathered in memory until the field hands it to
// the operating system (Flush): all that a step wrote into one file then costs a single write call, and
// the file's length is known here without asking the system for it. The saver flushes its fields at every
// step that leaves the ring, so a killed core keeps every such step, as before.
//
// A write may also go to a place the file already reaches (the event list writes each event over its own
// closing lines): the bytes gathered so far are handed over first, then the descriptor moves there.
//
// Once a byte did not reach the file (a full disk, a file-size limit) the file has failed: what reached it
// stays, nothing further is written or gathered, and every flush and close answers false.
#pragma once

#include "FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBufferedFileWriter {
public:
    // Gathered bytes are handed over at once when they reach this much, so that a writer whose owner
    // flushes rarely holds no more memory than that.
    static constexpr size_t kGatherLimitBytes = 1024 * 1024;

    // Creates the file new (DataFile::CreateNew: whatever was under the name is removed as an entry, never
    // written through); a file that cannot be created raises the Poco file exception of the cause, naming the
    // path.
    explicit CBufferedFileWriter(const std::string& path);
    // Writes the file just made (DataFile::CreateNewIn, a folder's own); path names it in failures.
    CBufferedFileWriter(CFileDescriptor file, const std::string& path);
    // Closes the file without handing over what is still gathered: Close first to keep it.
    ~CBufferedFileWriter();
    CBufferedFileWriter(const CBufferedFileWriter&) = delete;
    CBufferedFileWriter& operator=(const CBufferedFileWriter&) = delete;

    // Gathers the bytes at the write position and moves the position behind them.
    void Write(const void* bytes, size_t count);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Moves the write position to a byte the file reaches, after handing over what is gathered; false when
    // the file has failed or cannot move there.
    bool Seek(int64_t position);
    // Hands the gathered bytes to the operating system; false when a byte did not reach the file, now or
    // before.
    bool Flush();
    // Flush, then closes the file; false when a byte did not reach the file or the close failed.
    bool Close();

    bool HasFailed() const { return m_failed; }
    // Why the file failed, in the operating system's words ("No space left on device"); empty while it has
    // not failed.
    const std::string& GetFailureReason() const { return m_failureReason; }
    // Where the next byte written goes.
    int64_t GetPosition() const { return m_gatheredAt + static_cast<int64_t>(m_gathered.size()); }
    // The length the file has once everything gathered is handed over.
    int64_t GetLength() const;
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    CFileDescriptor m_file;
    bool m_failed = false;
    std::string m_failureReason;
    std::vector<uint8_t> m_gathered;
    // The place in the file of the first gathered byte, which is where the descriptor stands.
    int64_t m_gatheredAt = 0;
    // The end of what was handed over.
    int64_t m_writtenLength = 0;

    // Marks the file failed for the given errno (0: a write that took no byte and named no cause).
    void Fail(int error);
};
