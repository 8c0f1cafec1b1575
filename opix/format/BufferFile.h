// The library's buffer file: buffers written one record after another and read back. A record is
//   "OPIXBUF1"                         8 bytes
//   format text length, format text    u32 + that many bytes (the library's own data-format XML)
//   noScans                            u32
//   scan ids, scan statuses            noScans u32 each, then noScans i32 each
//   memory length, memory             u64 + that many bytes: SCAN the whole block; SUBCOMPONENT every
//                                      sub-component's block in format order
// Numbers are little-endian. Every length is checked against what the file still holds before anything is
// sized from it, so a damaged file is refused instead of read beyond.
#pragma once

#include <string>

namespace opix {

class OpixBuffer;

class BufferFile {
public:
    static bool write(const OpixBuffer& buffer, const char* fileName, bool append);
    // Null when the file holds no sound first record.
    static OpixBuffer* read(const char* fileName);
};

} // namespace opix
