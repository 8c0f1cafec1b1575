#include "BufferFile.h"

#include "opix/Component.h"
#include "opix/OpixBuffer.h"
#include "opix/SubComponent.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace opix {

namespace {

const char kMagic[8] = {'O', 'P', 'I', 'X', 'B', 'U', 'F', '1'};
// A data-format text beyond this is no format the library wrote.
const uint32_t kMaxFormatTextBytes = 16u * 1024u * 1024u;

void putU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

void putU64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// The memory blocks of a buffer in file order, with their byte counts.
struct Block {
    const uint8_t* bytes;
    size_t count;
};

bool memoryBlocks(const OpixBuffer& buffer, std::vector<Block>& blocks)
{
    const DataFormat* format = buffer.getDataFormat();
    const size_t scans = static_cast<size_t>(buffer.getNoScans());
    if (format->getLayout() == DataFormat::SCAN) {
        const size_t bytes = format->dataSize() > 0 ? static_cast<size_t>(format->dataSize()) * scans : 0;
        if (bytes > 0) {
            const uint8_t* block = buffer.getReadPointer(0);
            if (block == nullptr) {
                return false;
            }
            blocks.push_back({block, bytes});
        }
        return true;
    }
    for (unsigned c = 0; c < format->numComponents(); ++c) {
        const Component* component = format->getComponent(c);
        for (unsigned s = 0; s < component->numSubComponents(); ++s) {
            const SubComponent* field = component->getSubComponent(s);
            const size_t bytes = static_cast<size_t>(field->getSize()) * scans;
            if (bytes == 0) {
                continue;
            }
            const void* block = nullptr;
            if (buffer.getReadPointer(component->getName().c_str(), field->getName().c_str(), block) != 0) {
                return false;
            }
            blocks.push_back({static_cast<const uint8_t*>(block), bytes});
        }
    }
    return true;
}

// Bytes of memory a buffer of this format and scans holds; false when that exceeds limit.
bool memoryBytesOf(const DataFormat& format, uint64_t scans, uint64_t limit, uint64_t& bytes)
{
    bytes = 0;
    if (format.getLayout() == DataFormat::SCAN) {
        bytes = format.dataSize() > 0 ? static_cast<uint64_t>(format.dataSize()) * scans : 0;
        return bytes <= limit;
    }
    for (unsigned c = 0; c < format.numComponents(); ++c) {
        const Component* component = format.getComponent(c);
        for (unsigned s = 0; s < component->numSubComponents(); ++s) {
            bytes += static_cast<uint64_t>(component->getSubComponent(s)->getSize()) * scans;
            if (bytes > limit) {
                return false;
            }
        }
    }
    return true;
}

// Reads little-endian numbers and byte runs from a file, refusing any run longer than what is left.
class RecordReader {
public:
    explicit RecordReader(std::ifstream& in) : m_in(in)
    {
        m_in.seekg(0, std::ios::end);
        m_left = static_cast<uint64_t>(m_in.tellg());
        m_in.seekg(0, std::ios::beg);
    }
    bool bytes(void* into, uint64_t count)
    {
        if (count > m_left) {
            return false;
        }
        m_in.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        m_left -= count;
        return static_cast<bool>(m_in);
    }
    bool u32(uint32_t& value)
    {
        uint8_t raw[4];
        if (!bytes(raw, 4)) {
            return false;
        }
        value = raw[0] | (raw[1] << 8) | (raw[2] << 16) | (static_cast<uint32_t>(raw[3]) << 24);
        return true;
    }
    bool u64(uint64_t& value)
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!u32(low) || !u32(high)) {
            return false;
        }
        value = (static_cast<uint64_t>(high) << 32) | low;
        return true;
    }
    uint64_t left() const { return m_left; }

private:
    std::ifstream& m_in;
    uint64_t m_left = 0;
};

} // namespace

bool BufferFile::write(const OpixBuffer& buffer, const char* fileName, bool append)
{
    std::vector<Block> blocks;
    if (fileName == nullptr || !memoryBlocks(buffer, blocks)) {
        return false;
    }
    const std::string formatText = buffer.getDataFormat()->toString();
    const int scans = buffer.getNoScans();
    std::string head(kMagic, sizeof kMagic);
    putU32(head, static_cast<uint32_t>(formatText.size()));
    head += formatText;
    putU32(head, static_cast<uint32_t>(scans));
    for (int scan = 0; scan < scans; ++scan) {
        putU32(head, buffer.getScanID(scan));
    }
    for (int scan = 0; scan < scans; ++scan) {
        putU32(head, static_cast<uint32_t>(buffer.getScanStatus(scan)));
    }
    uint64_t memoryBytes = 0;
    for (const Block& block : blocks) {
        memoryBytes += block.count;
    }
    putU64(head, memoryBytes);

    std::ofstream out(fileName, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    for (const Block& block : blocks) {
        out.write(reinterpret_cast<const char*>(block.bytes), static_cast<std::streamsize>(block.count));
    }
    out.flush();
    return static_cast<bool>(out);
}

OpixBuffer* BufferFile::read(const char* fileName)
{
    if (fileName == nullptr) {
        return nullptr;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    RecordReader reader(in);
    char magic[sizeof kMagic];
    uint32_t textBytes = 0;
    if (!reader.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !reader.u32(textBytes) || textBytes > kMaxFormatTextBytes) {
        return nullptr;
    }
    std::string formatText(textBytes, '\0');
    uint32_t scans = 0;
    if (!reader.bytes(formatText.data(), textBytes) || !reader.u32(scans) ||
        static_cast<uint64_t>(scans) * 8 > reader.left() || scans > 0x7FFFFFFFu) {
        return nullptr;
    }
    DataFormat format;
    try {
        if (format.init(formatText.c_str()) != 0) {
            return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr; // a damaged file is refused, not reported as a format error
    }
    // The file must hold the ids, statuses and memory the format asks for before any of it is allocated.
    uint64_t expectedBytes = 0;
    if (!memoryBytesOf(format, scans, reader.left(), expectedBytes) ||
        static_cast<uint64_t>(scans) * 8 + 8 + expectedBytes > reader.left()) {
        return nullptr;
    }
    std::unique_ptr<OpixBuffer> buffer(new OpixBuffer(&format, static_cast<int>(scans)));
    for (uint32_t scan = 0; scan < scans; ++scan) {
        uint32_t id = 0;
        if (!reader.u32(id)) {
            return nullptr;
        }
        buffer->setScanID(static_cast<int>(scan), id);
    }
    for (uint32_t scan = 0; scan < scans; ++scan) {
        uint32_t status = 0;
        if (!reader.u32(status)) {
            return nullptr;
        }
        buffer->setScanStatus(static_cast<int>(scan), static_cast<int32_t>(status));
    }
    uint64_t memoryBytes = 0;
    std::vector<Block> blocks;
    if (!reader.u64(memoryBytes) || !memoryBlocks(*buffer, blocks)) {
        return nullptr;
    }
    if (memoryBytes != expectedBytes) {
        return nullptr;
    }
    for (const Block& block : blocks) {
        // The blocks are the new buffer's own memory, handed out read-only by the look-up.
        if (!reader.bytes(const_cast<uint8_t*>(block.bytes), block.count)) {
            return nullptr;
        }
    }
    return buffer.release();
}

} // namespace opix
