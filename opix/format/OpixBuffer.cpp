// Scan buffers: layout by a data format, typed pointers into the memory, scan ids and statuses, copies and
// grey or colour image files.
#include "opix/OpixBuffer.h"

#include "BufferFile.h"
#include "ImageFormatView.h"
#include "OpixBufferContainer.h"
#include "SingleBufferContainer.h"
#include "SubcomponentBufferContainer.h"
#include "opix/Component.h"
#include "opix/ImageTraits.h"
#include "opix/SubComponent.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace opix {

namespace {

// The answer for a scan that has no id slot. A slot that exists but was never set holds 0 instead,
// as the arrays start zeroed.
const uint32_t kUnfilledScanId = 0xFFFFFFFFu;

// Whether a sub-component of this value type may be read through a pointer to T.
template <typename T>
bool valueTypeFits(ValueType type)
{
    using Element = std::remove_const_t<T>;
    // An untyped pointer accepts each value type; the caller has to know the element size.
    if constexpr (std::is_same_v<Element, void>) {
        return true;
    } else if constexpr (std::is_same_v<Element, uint8_t>) {
        return type == BYTE;
    } else if constexpr (std::is_same_v<Element, uint16_t>) {
        return type == WORD;
    } else if constexpr (std::is_same_v<Element, uint32_t>) {
        // Packed colours are read as whole 32-bit values, which saveImageInternalRGB relies on for
        // its "Color" field.
        return type == DWORD || type == RGB2;
    } else if constexpr (std::is_same_v<Element, int32_t>) {
        return type == INT;
    } else {
        // Float is the one type left for this branch; any other element type stops the
        // compilation.
        static_assert(std::is_same_v<Element, float>, "no value type for this element");
        return type == FLOAT;
    }
}

// Lets a null name be looked up, or a null path be used, as an empty text.
const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// Without scan arrays hasScan refuses each scan. The plain Container keeps m_container from being
// null until setDataFormat puts a real one in its place.
OpixBuffer::OpixBuffer()
    : m_dataFormat(new DataFormat), m_container(new Container), m_noScans(0), m_scanIds(nullptr),
      m_scanStatuses(nullptr)
{
}

// A negative scan count becomes 0. The text is parsed into a local format first, and setDataFormat
// then takes its own copy of it.
OpixBuffer::OpixBuffer(const char* formatXml, int noScans)
    : m_dataFormat(new DataFormat), m_container(new Container), m_noScans(noScans > 0 ? noScans : 0),
      m_scanIds(nullptr), m_scanStatuses(nullptr)
{
    try {
        DataFormat format;
        if (format.init(formatXml) != 0) {
            // The buffer keeps an empty format and no memory: every pointer request answers null or 5005.
            return;
        }
        // The -1 keeps the count set in the initialiser list, so the container is allocated for
        // that many scans; the two scan arrays are made afterwards.
        setDataFormat(&format, -1);
        // A failed allocation leaves null instead of throwing, and hasScan checks for that. The
        // trailing parentheses set each entry to 0.
        m_scanIds = new (std::nothrow) uint32_t[m_noScans]();
        m_scanStatuses = new (std::nothrow) int32_t[m_noScans]();
    } catch (...) {
        // The destructor does not run when a constructor throws, so what the initialiser list made
        // is freed here.
        delete m_container;
        delete m_dataFormat;
        throw;
    }
}

// A null format is allowed and gives a buffer with an empty format.
OpixBuffer::OpixBuffer(const DataFormat* format, int noScans)
    : m_dataFormat(new DataFormat), m_container(new Container), m_noScans(noScans > 0 ? noScans : 0),
      m_scanIds(nullptr), m_scanStatuses(nullptr)
{
    setDataFormat(format, -1);
    m_scanIds = new (std::nothrow) uint32_t[m_noScans]();
    m_scanStatuses = new (std::nothrow) int32_t[m_noScans]();
}

OpixBuffer::~OpixBuffer()
{
    // The container was given the format's address in allocate, so it is deleted before the
    // format.
    delete m_container;
    delete[] m_scanIds;
    delete[] m_scanStatuses;
    delete m_dataFormat;
}

// Lays the buffer out anew, so pointers and the format obtained from it earlier become invalid. A
// count of 0 or less keeps the present number of scans with their ids and statuses; a positive one
// replaces them by zeroed arrays. A 100-scan buffer given -1 still has 100 scans.
int OpixBuffer::setDataFormat(const DataFormat* format, int noScans)
{
    // The copy is made before the old format is deleted, so the argument may be the buffer's own
    // format from getDataFormat.
    DataFormat* copy = format != nullptr ? new DataFormat(*format, true) : new DataFormat;
    copy->calculateSize();
    delete m_container;
    m_container = nullptr;
    delete m_dataFormat;
    m_dataFormat = copy;

    if (noScans > 0) {
        delete[] m_scanIds;
        delete[] m_scanStatuses;
        m_scanIds = new (std::nothrow) uint32_t[noScans]();
        m_scanStatuses = new (std::nothrow) int32_t[noScans]();
        m_noScans = noScans;
    }
    // The container has to match the layout: copyBuffer asks for one block under SCAN and for a
    // block per sub-component under SUBCOMPONENT.
    if (m_dataFormat->getLayout() == DataFormat::SUBCOMPONENT) {
        m_container = new SubcomponentBufferContainer;
    } else {
        m_container = new SingleBufferContainer;
    }
    if (!m_container->allocate(m_dataFormat, m_noScans)) {
        return ALLOCATION_FAILED;
    }
    // The arrays are checked only if this call was asked to make them; without a positive count
    // they may rightly still be null.
    if (noScans > 0 && (m_scanIds == nullptr || m_scanStatuses == nullptr)) {
        return ALLOCATION_FAILED;
    }
    return OK;
}

// Does the work of all typed pointer requests: it finds the component, then the sub-component,
// then checks the element type, and each step has its own error code. In these three failures the
// caller's pointer is left as it was; when the memory is missing it is set to null.
template <typename Pointer>
int OpixBuffer::typedPointer(const char* component, const char* subComponent, const int* scan,
                             Pointer& pointer) const
{
    using Element = std::remove_pointer_t<Pointer>;
    const Component* named = m_dataFormat->getNamedComponent(orEmpty(component));
    if (named == nullptr) {
        return NO_COMPONENT;
    }
    const SubComponent* field = named->getNamedSubComponent(orEmpty(subComponent));
    if (field == nullptr) {
        return NO_SUBCOMPONENT;
    }
    if (!valueTypeFits<Element>(field->getValueTypeEnum())) {
        return TYPE_MISMATCH;
    }
    // With a scan the address is that of the field in this scan; without one it is the start of
    // the sub-component's block.
    uint8_t* bytes = scan != nullptr ? m_container->getWritePointer(orEmpty(component), orEmpty(subComponent), *scan)
                                     : m_container->getSubComponentBlock(orEmpty(component), orEmpty(subComponent));
    pointer = reinterpret_cast<Pointer>(bytes);
    return bytes != nullptr ? OK : NO_MEMORY;
}

// Makes four functions for an element type: reading and writing, each with and without a scan
// number. The scan goes on by address so that null can mean that none was given.
#define OPIX_TYPED_POINTERS(T)                                                                                       \
    int OpixBuffer::getReadPointer(const char* component, const char* subComponent, int scan, const T*& pointer)    \
        const                                                                                                        \
    {                                                                                                                \
        return typedPointer(component, subComponent, &scan, pointer);                                                \
    }                                                                                                                \
    int OpixBuffer::getReadPointer(const char* component, const char* subComponent, const T*& pointer) const        \
    {                                                                                                                \
        return typedPointer(component, subComponent, nullptr, pointer);                                              \
    }                                                                                                                \
    int OpixBuffer::getWritePointer(const char* component, const char* subComponent, int scan, T*& pointer)         \
    {                                                                                                                \
        return typedPointer(component, subComponent, &scan, pointer);                                                \
    }                                                                                                                \
    int OpixBuffer::getWritePointer(const char* component, const char* subComponent, T*& pointer)                   \
    {                                                                                                                \
        return typedPointer(component, subComponent, nullptr, pointer);                                              \
    }

// The types listed here must each have a branch in valueTypeFits.
OPIX_TYPED_POINTERS(void)
OPIX_TYPED_POINTERS(uint8_t)
OPIX_TYPED_POINTERS(uint16_t)
OPIX_TYPED_POINTERS(uint32_t)
OPIX_TYPED_POINTERS(int32_t)
OPIX_TYPED_POINTERS(float)

#undef OPIX_TYPED_POINTERS

const uint8_t* OpixBuffer::getReadPointer(int scan) const
{
    const int32_t scanBytes = m_dataFormat->dataSize();
    const uint8_t* block = m_container->getBlock();
    // The scan is checked against the container's count, which is what the memory was made for. An
    // empty or oversized format has no positive scan size and gives null.
    if (scanBytes <= 0 || scan < 0 || scan >= m_container->scans() || block == nullptr) {
        return nullptr;
    }
    // Scans lie one after the other: with 200 bytes per scan, scan 3 starts at byte 600. The
    // product is formed in size_t, so a large buffer does not overflow an int.
    return block + static_cast<size_t>(scan) * static_cast<size_t>(scanBytes);
}

uint8_t* OpixBuffer::getWritePointer(int scan)
{
    // Reuses the range checks of the reading version; the const can be dropped because this buffer
    // is itself not const here.
    return const_cast<uint8_t*>(static_cast<const OpixBuffer*>(this)->getReadPointer(scan));
}

// The format stays the buffer's and is replaced by the next setDataFormat.
const DataFormat* OpixBuffer::getDataFormat() const
{
    return m_dataFormat;
}

DataFormat::Layout OpixBuffer::getLayout() const
{
    return m_dataFormat->getLayout();
}

int OpixBuffer::getNoScans() const
{
    return m_noScans;
}

int OpixBuffer::getNoScansInternal() const
{
    return m_noScans;
}

int OpixBuffer::getScanSize() const
{
    return m_dataFormat->dataSize();
}

// The common guard for access to ids and statuses: both arrays must exist and the scan must lie
// from 0 to one below the count.
bool OpixBuffer::hasScan(int scan) const
{
    return m_scanIds != nullptr && m_scanStatuses != nullptr && scan >= 0 && scan < m_noScans;
}

uint32_t OpixBuffer::getScanID(int scan) const
{
    return hasScan(scan) ? m_scanIds[scan] : kUnfilledScanId;
}

// A scan out of range gives the same NO_MEMORY as a buffer without arrays, and nothing is stored.
int OpixBuffer::setScanID(int scan, uint32_t id)
{
    if (!hasScan(scan)) {
        return NO_MEMORY;
    }
    m_scanIds[scan] = id;
    return OK;
}

int OpixBuffer::getScanStatus(int scan) const
{
    if (!hasScan(scan)) {
        return m_dataFormat->dataSize() > 0 ? m_dataFormat->dataSize() : 0;
    }
    return m_scanStatuses[scan];
}

int OpixBuffer::setScanStatus(int scan, int status)
{
    if (!hasScan(scan)) {
        return NO_MEMORY;
    }
    m_scanStatuses[scan] = status;
    return OK;
}

// For an image format this is the row count of one image, otherwise the number of scans. An image
// format without a component or image traits makes ImageFormatView throw ImageFormatError.
int OpixBuffer::getHeight() const
{
    if (m_dataFormat->getConfigType() == DataFormat::IMAGE) {
        return static_cast<int>(ImageFormatView(m_dataFormat).height());
    }
    return m_noScans;
}

int OpixBuffer::getWidth() const
{
    if (m_dataFormat->getConfigType() == DataFormat::IMAGE) {
        return static_cast<int>(ImageFormatView(m_dataFormat).width());
    }
    // Outside image formats the width is the scan's size in bytes, not a number of values, and it
    // is -1 for an oversized format.
    return m_dataFormat->dataSize();
}

// Copies samples, ids and statuses into a buffer of the same layout that holds at least as many
// scans. The destination is not resized: when 50 scans are copied into 80, the last 30 keep their
// contents.
int OpixBuffer::copyBuffer(OpixBuffer& destination) const
{
    if (&destination == this) {
        return OK;
    }
    const DataFormat::Layout layout = getLayout();
    if (layout != destination.getLayout()) {
        return TYPE_MISMATCH;
    }
    const int scans = m_container->scans();
    if (destination.m_container->scans() < scans) {
        return NO_MEMORY;
    }
    // Every check comes before the first byte is copied, so a refused copy leaves the destination untouched.
    if (layout == DataFormat::SCAN) {
        const int32_t scanBytes = m_dataFormat->dataSize();
        // In this layout only the scan sizes are compared, not the component names: 50 scans of
        // 200 bytes are moved as one run of 10000 bytes.
        const size_t bytes = scanBytes > 0 ? static_cast<size_t>(scanBytes) * static_cast<size_t>(scans) : 0;
        if (destination.m_dataFormat->dataSize() != scanBytes) {
            return NO_MEMORY;
        }
        if (bytes > 0) {
            const uint8_t* from = m_container->getBlock();
            uint8_t* to = destination.m_container->getBlock();
            if (from == nullptr || to == nullptr) {
                return NO_MEMORY;
            }
            std::memcpy(to, from, bytes);
        }
    } else if (layout == DataFormat::SUBCOMPONENT) {
        struct Move {
            const uint8_t* from;
            uint8_t* to;
            size_t bytes;
        };
        // Collects the source, target and length of each block, so that a mismatch in a later
        // sub-component is found before the first block is written.
        std::vector<Move> moves;
        for (unsigned c = 0; c < m_dataFormat->numComponents(); ++c) {
            const Component* component = m_dataFormat->getComponent(c);
            const std::string componentName = component->getName();
            // Blocks are paired by name, so the destination may hold its components in another
            // order or have more of them.
            const Component* target = destination.m_dataFormat->getNamedComponent(componentName.c_str());
            for (unsigned s = 0; s < component->numSubComponents(); ++s) {
                const SubComponent* field = component->getSubComponent(s);
                const std::string fieldName = field->getName();
                const SubComponent* targetField =
                    target != nullptr ? target->getNamedSubComponent(fieldName.c_str()) : nullptr;
                const size_t bytes = static_cast<size_t>(field->getSize()) * static_cast<size_t>(scans);
                // This also catches a component missing from the destination, since its fields are
                // then null. Sizes are compared in bytes; the value types are not.
                if (targetField == nullptr || targetField->getSize() != field->getSize()) {
                    return NO_MEMORY;
                }
                // A field without bytes needs no block, so it is skipped before the block pointers
                // are required.
                if (bytes == 0) {
                    continue;
                }
                const uint8_t* from = m_container->getSubComponentBlock(componentName.c_str(), fieldName.c_str());
                uint8_t* to = destination.m_container->getSubComponentBlock(componentName.c_str(), fieldName.c_str());
                if (from == nullptr || to == nullptr) {
                    return NO_MEMORY;
                }
                moves.push_back({from, to, bytes});
            }
        }
        for (const Move& move : moves) {
            std::memcpy(move.to, move.from, move.bytes);
        }
    } else {
        return NO_MEMORY;
    }
    // A source without these arrays, or without scans, leaves the destination's ids and statuses
    // alone.
    if (m_scanIds != nullptr && m_scanStatuses != nullptr && m_noScans > 0) {
        if (destination.m_scanIds == nullptr || destination.m_scanStatuses == nullptr ||
            destination.m_noScans < m_noScans) {
            return NO_MEMORY;
        }
        std::memcpy(destination.m_scanIds, m_scanIds, sizeof(uint32_t) * static_cast<size_t>(m_noScans));
        std::memcpy(destination.m_scanStatuses, m_scanStatuses, sizeof(int32_t) * static_cast<size_t>(m_noScans));
    }
    return OK;
}

// Sets the ids and statuses back to 0 and clears the container. The format, the scan count and the
// arrays stay, so the buffer can be filled again.
void OpixBuffer::clear()
{
    if (m_scanIds != nullptr) {
        std::memset(m_scanIds, 0, sizeof(uint32_t) * static_cast<size_t>(m_noScans));
    }
    if (m_scanStatuses != nullptr) {
        std::memset(m_scanStatuses, 0, sizeof(int32_t) * static_cast<size_t>(m_noScans));
    }
    m_container->clear();
}

namespace {

// The length of one row is the sum of its sub-component sizes: fields of 1536 and 3072 bytes give
// 4608.
size_t rowBytes(const Component& component)
{
    size_t bytes = 0;
    for (unsigned s = 0; s < component.numSubComponents(); ++s) {
        bytes += component.getSubComponent(s)->getSize();
    }
    return bytes;
}

// QImage takes its dimensions as int, so larger values have to be refused before the casts in
// saveRows.
bool fitsInt(size_t value)
{
    return value <= static_cast<size_t>(std::numeric_limits<int>::max());
}

// Saves rows of stride bytes (each holding width pixels of bytesPerPixel) as an image file. The rows are
// given with their real stride, so an image of any width is laid out as it lies in memory.
int saveRows(const uint8_t* bytes, size_t availableBytes, size_t width, size_t height, size_t stride,
             QImage::Format imageFormat, size_t bytesPerPixel, const char* fileName, const char* format)
{
    // The test for a zero height comes before the division. Dividing avoids the overflow that
    // stride times height could have: with 1000 bytes and 10 rows, a stride of 100 passes and 101
    // is refused.
    if (bytes == nullptr || width == 0 || height == 0 || width * bytesPerPixel > stride || !fitsInt(width) ||
        !fitsInt(height) || !fitsInt(stride) || stride > availableBytes / height) {
        return OpixBuffer::IMAGE_NOT_WRITTEN;
    }
    // The image uses the caller's memory without copying it, so the bytes must stay in place until
    // the save is done.
    QImage image(bytes, static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), imageFormat);
    // An indexed image needs a colour table; this one maps each byte to the grey of the same
    // level, 0 black and 255 white.
    if (imageFormat == QImage::Format_Indexed8) {
        QVector<QRgb> greys(256);
        for (int level = 0; level < 256; ++level) {
            greys[level] = qRgba(level, level, level, 255);
        }
        image.setColorTable(greys);
    }
    const QString path = QString::fromUtf8(orEmpty(fileName));
    // Without a format name Qt picks the file type from the suffix of the path.
    const bool saved = (format != nullptr && format[0] != '\0') ? image.save(path, format) : image.save(path);
    return saved ? OpixBuffer::OK : OpixBuffer::IMAGE_NOT_WRITTEN;
}

} // namespace

// An image format is saved from scan 0 with one byte per pixel; a range format gives one row per
// scan with each byte of the scan as a pixel, so a 16-bit value fills two pixels.
int OpixBuffer::saveImageInternal(const char* fileName, const char* format) const
{
    if (getLayout() != DataFormat::SCAN) {
        return NO_MEMORY;
    }
    // Null is not handled here, since saveRows turns it into IMAGE_NOT_WRITTEN.
    const uint8_t* bytes = getReadPointer(0);
    const int32_t scanBytes = m_dataFormat->dataSize();
    const size_t availableBytes =
        scanBytes > 0 ? static_cast<size_t>(scanBytes) * static_cast<size_t>(m_container->scans()) : 0;
    if (m_dataFormat->getConfigType() == DataFormat::IMAGE) {
        const ImageFormatView view(m_dataFormat);
        // Rows follow each other at the component's row size, whatever the image's width.
        const size_t stride = rowBytes(view.component());
        // Only the first width bytes of a row are shown. With a stride of 4608 and a width of
        // 1536, the other 3072 bytes are stepped over.
        return saveRows(bytes, availableBytes, view.width(), view.height(), stride, QImage::Format_Indexed8, 1,
                        fileName, format);
    }
    if (m_dataFormat->getConfigType() == DataFormat::RANGE) {
        const size_t width = scanBytes > 0 ? static_cast<size_t>(scanBytes) : 0;
        return saveRows(bytes, availableBytes, width, static_cast<size_t>(m_container->scans()), width,
                        QImage::Format_Indexed8, 1, fileName, format);
    }
    return IMAGE_NOT_WRITTEN;
}

// Saves the "Color" field of the first component with one image row per scan. It needs the
// sub-component layout, where the field's rows follow each other without other fields between
// them.
int OpixBuffer::saveImageInternalRGB(const char* fileName, const char* format) const
{
    if (getLayout() != DataFormat::SUBCOMPONENT) {
        return NO_MEMORY;
    }
    const Component* first = m_dataFormat->getComponent(0);
    const std::string componentName = first != nullptr ? first->getName() : std::string();
    const uint32_t* colours = nullptr;
    // Whatever makes the request fail, a missing field, another value type or missing memory, is
    // reported as NO_COMPONENT.
    if (first == nullptr || getReadPointer(componentName.c_str(), "Color", colours) != OK) {
        return NO_COMPONENT;
    }
    if (m_dataFormat->getConfigType() != DataFormat::RANGE) {
        return IMAGE_NOT_WRITTEN;
    }
    // The pointer request above succeeded, so this field exists.
    const SubComponent* field = first->getNamedSubComponent("Color");
    const size_t stride = field->getSize();
    const size_t scans = static_cast<size_t>(m_container->scans());
    // The width comes from the field and the stride from its byte size: 1536 pixels of 4 bytes
    // need a stride of at least 6144.
    return saveRows(reinterpret_cast<const uint8_t*>(colours), stride * scans, field->getWidth(), scans, stride,
                    QImage::Format_RGB32, 4, fileName, format);
}

int OpixBuffer::saveBufferInternal(const char* fileName, bool append) const
{
    return BufferFile::write(*this, fileName, append) ? OK : FILE_NOT_WRITTEN;
}

OpixBuffer* OpixBuffer::loadBufferInternal(const char* fileName)
{
    return BufferFile::read(fileName);
}

} // namespace opix
