// Scan buffers: layouts, pointer requests and their codes, scan ids and statuses, copies and image files.
#include "FormatBuilders.h"
#include "TestFiles.h"

#include <opix/ImageFormatError.h>
#include <opix/ImageTraits.h>
#include <opix/OpixBuffer.h>
#include <opix/WorldRangeTraits.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

using namespace opix;

namespace {

// 100 bytes per scan: "Lx3D 1" with 40 WORD range values (80 bytes), 4 INT marks (16) and 4 status bytes.
DataFormat scanFormat(DataFormat::Layout layout = DataFormat::SCAN)
{
    DataFormat format;
    format.setLayout(layout);
    // The order of the fields puts "Range" at offset 0, "Mark" at 80 and "Flags" at 96. The
    // pointer tests add these to 100 bytes per scan.
    format.addComponent(
        makeComponent("Lx3D 1", 1, {{"Range", 80, 40, "WORD"}, {"Mark", 16, 4, "INT"}, {"Flags", 4, 4, "BYTE"}}));
    return format;
}

// Pixel width and bytes per row are separate so that a test can pad its rows or claim more pixels
// than a row holds. The whole image is one scan of height * rowBytes bytes, since the rows are the
// component's height.
DataFormat imageFormat(unsigned width, unsigned height, unsigned rowBytes, Traits* traits)
{
    DataFormat format;
    format.setConfigType(DataFormat::IMAGE);
    format.setValueType("IMAGE");
    format.addComponent(makeComponent("Image", height, {{"Image", rowBytes, width, "BYTE"}}, traits));
    return format;
}

ImageTraits* imageTraits(unsigned width, unsigned height)
{
    auto* traits = new ImageTraits;
    traits->setSizeX(width);
    traits->setSizeY(height);
    return traits;
}

} // namespace

// Scans lie one after another in a single block, so scan 3 starts at 3 * 100. The index one past
// the end gives null and not the end address. For a range buffer the height is the number of scans
// and the width is the bytes of a scan.
TEST(OpixBuffer, ScanPointersStayInsideTheBuffer)
{
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 4);
    EXPECT_EQ(buffer.getNoScans(), 4);
    EXPECT_EQ(buffer.getScanSize(), 100);
    const uint8_t* block = buffer.getReadPointer(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(buffer.getReadPointer(3), block + 300);
    EXPECT_EQ(buffer.getWritePointer(3), block + 300);
    EXPECT_EQ(buffer.getReadPointer(4), nullptr);
    EXPECT_EQ(buffer.getReadPointer(-1), nullptr);
    EXPECT_EQ(buffer.getHeight(), 4);
    EXPECT_EQ(buffer.getWidth(), 100);
}

// With the SCAN layout a field is scattered over the scans, so a request without a scan index has
// no single block to point to and gives NO_MEMORY. The pointer type has to agree with the field's
// value type, except for void, which fits any field.
TEST(OpixBuffer, TypedPointerCodesOfAScanBuffer)
{
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 4);
    const uint8_t* block = buffer.getReadPointer(0);
    const uint16_t* words = nullptr;
    const uint8_t* bytes = nullptr;
    const int32_t* marks = nullptr;
    const void* anything = nullptr;
    uint32_t* dwords = nullptr;

    // The calls run while the array is filled, from top to bottom. The last two rows pass the same
    // "words" again after row two has set it, so the address checked below also shows that
    // requests for unknown names do not alter it.
    struct Row {
        const char* legend;
        int code;
        int expected;
    } rows[] = {
        {"WORD without scan", buffer.getReadPointer("Lx3D 1", "Range", words), OpixBuffer::NO_MEMORY},
        {"WORD scan 2", buffer.getReadPointer("Lx3D 1", "Range", 2, words), OpixBuffer::OK},
        {"INT scan 1, names in lower case", buffer.getReadPointer("lx3d 1", "mark", 1, marks), OpixBuffer::OK},
        {"untyped scan 3", buffer.getReadPointer("Lx3D 1", "Flags", 3, anything), OpixBuffer::OK},
        {"bytes of a WORD field", buffer.getReadPointer("Lx3D 1", "Range", 2, bytes), OpixBuffer::TYPE_MISMATCH},
        {"DWORD of an INT field", buffer.getWritePointer("Lx3D 1", "Mark", 0, dwords), OpixBuffer::TYPE_MISMATCH},
        {"unknown component", buffer.getReadPointer("Lx3D 2", "Range", 2, words), OpixBuffer::NO_COMPONENT},
        {"unknown sub-component", buffer.getReadPointer("Lx3D 1", "Intensity", 2, words), OpixBuffer::NO_SUBCOMPONENT},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.code, row.expected) << row.legend;
    }
    // Scan start plus field offset: 2 * 100 + 0 for "Range", 1 * 100 + 80 for "Mark" and 3 * 100 +
    // 96 for "Flags".
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(words), block + 200);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(marks), block + 100 + 80);
    EXPECT_EQ(anything, block + 300 + 96);
    EXPECT_EQ(bytes, nullptr) << "a mismatch leaves the reference untouched";
    EXPECT_EQ(dwords, nullptr);
}

// An index outside the buffer sets the caller's pointer to null, whereas a type mismatch leaves it
// as it was. Callers should therefore go by the code and not by the pointer alone.
TEST(OpixBuffer, TypedPointerOfAScanOutsideTheBufferIsRefused)
{
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 4);
    for (int scan : {-1, 4, 1000000}) {
        // The starting value is never dereferenced. It only makes a reset to null distinguishable
        // from a pointer that was left alone.
        uint16_t* words = reinterpret_cast<uint16_t*>(&buffer); // anything but null
        EXPECT_EQ(buffer.getWritePointer("Lx3D 1", "Range", scan, words), OpixBuffer::NO_MEMORY) << scan;
        EXPECT_EQ(words, nullptr) << scan;
    }
}

// Each field has a block of its own, with its scans packed together. For three scans that is 240
// bytes for "Range", 48 for "Mark" and 12 for "Flags". Requests without a scan index now succeed
// and give the start of the block, while the untyped request for a whole scan gives null.
TEST(OpixBuffer, SubComponentLayoutKeepsOneBlockPerField)
{
    const DataFormat format = scanFormat(DataFormat::SUBCOMPONENT);
    OpixBuffer buffer(&format, 3);
    EXPECT_EQ(buffer.getLayout(), DataFormat::SUBCOMPONENT);
    EXPECT_EQ(buffer.getReadPointer(0), nullptr) << "no single block";

    int32_t* marks = nullptr;
    ASSERT_EQ(buffer.getWritePointer("Lx3D 1", "Mark", marks), OpixBuffer::OK);
    ASSERT_NE(marks, nullptr);
    int32_t* scan2 = nullptr;
    ASSERT_EQ(buffer.getWritePointer("LX3D 1", "MARK", 2, scan2), OpixBuffer::OK);
    // The comparison is made in bytes, because adding to an int32_t pointer would count in steps
    // of four. Scan 2 starts 2 * 16 = 32 bytes into the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(scan2), reinterpret_cast<uint8_t*>(marks) + 16 * 2);
    int32_t* beyond = nullptr;
    EXPECT_EQ(buffer.getWritePointer("Lx3D 1", "Mark", 3, beyond), OpixBuffer::NO_MEMORY);

    // Write every byte of every block: AddressSanitizer checks that the blocks are as large as promised.
    for (const char* name : {"Range", "Mark", "Flags"}) {
        void* field = nullptr;
        ASSERT_EQ(buffer.getWritePointer("Lx3D 1", name, field), OpixBuffer::OK) << name;
        // Bytes per scan times the three scans of the buffer. The component has a height of 1, so
        // the field's size is already its share of a scan.
        const unsigned bytes = format.getComponent(0)->getNamedSubComponent(name)->getSize() * 3;
        std::memset(field, 0xAB, bytes);
    }
}

// A scan count of -1 keeps the present number of scans together with their ids and statuses, even
// though the layout changes. An explicit count starts over with all of them at zero.
TEST(OpixBuffer, ScanArraysFollowSetDataFormat)
{
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 2);
    EXPECT_EQ(buffer.setScanID(1, 77), OpixBuffer::OK);
    EXPECT_EQ(buffer.setScanStatus(1, 12), OpixBuffer::OK);

    const DataFormat other = scanFormat(DataFormat::SUBCOMPONENT);
    EXPECT_EQ(buffer.setDataFormat(&other, -1), OpixBuffer::OK);
    EXPECT_EQ(buffer.getScanID(1), 77u);
    EXPECT_EQ(buffer.getScanStatus(1), 12);
    EXPECT_EQ(buffer.getLayout(), DataFormat::SUBCOMPONENT);

    EXPECT_EQ(buffer.setDataFormat(&format, 5), OpixBuffer::OK);
    EXPECT_EQ(buffer.getNoScans(), 5);
    for (int scan = 0; scan < 5; ++scan) {
        EXPECT_EQ(buffer.getScanID(scan), 0u);
        EXPECT_EQ(buffer.getScanStatus(scan), 0);
    }
}

// Setters report a bad index by their code, but getters have no code to give. They answer with
// values that mark a scan as unusable, so a loop running one too far does not take the result for
// a good scan.
TEST(OpixBuffer, ScanIndicesOutsideTheBufferTouchNoMemory)
{
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 2);
    for (int scan : {-1, 2, 99}) {
        EXPECT_EQ(buffer.setScanID(scan, 5), OpixBuffer::NO_MEMORY) << scan;
        EXPECT_EQ(buffer.setScanStatus(scan, 5), OpixBuffer::NO_MEMORY) << scan;
        EXPECT_EQ(buffer.getScanID(scan), 0xFFFFFFFFu) << "reads as a scan left unfilled";
        EXPECT_EQ(buffer.getScanStatus(scan), 100) << "reads as a scan lost in full";
    }
}

// The scan count is kept as given, but without a readable format there is no memory behind it.
// Even scan 0 is therefore refused by setScanID.
TEST(OpixBuffer, FormatTextThatDoesNotReadLeavesAnEmptyBuffer)
{
    OpixBuffer buffer("<opix_data_format>", 3);
    EXPECT_EQ(buffer.getNoScans(), 3);
    EXPECT_EQ(buffer.getScanSize(), 0);
    // The format object exists although it is empty, so callers may ask it for sizes without a
    // null check.
    ASSERT_NE(buffer.getDataFormat(), nullptr);
    EXPECT_EQ(buffer.getReadPointer(0), nullptr);
    EXPECT_EQ(buffer.setScanID(0, 1), OpixBuffer::NO_MEMORY);
    const uint16_t* words = nullptr;
    // The component is looked for before the scan is considered, so the answer is NO_COMPONENT and
    // not NO_MEMORY.
    EXPECT_EQ(buffer.getReadPointer("Lx3D 1", "Range", 0, words), OpixBuffer::NO_COMPONENT);
}

// The text written by toString is enough to set up a working buffer: the scan size is computed
// again from the components, memory is there for both scans, and their ids start at zero.
TEST(OpixBuffer, BufferFromFormatText)
{
    const std::string xml = scanFormat().toString();
    OpixBuffer buffer(xml.c_str(), 2);
    EXPECT_EQ(buffer.getScanSize(), 100);
    EXPECT_NE(buffer.getWritePointer(1), nullptr);
    EXPECT_EQ(buffer.getScanID(1), 0u);
}

// The data flows from the object the method is called on into the argument. The destination may
// have more scans than the source, here three against two, and both layouts go through the same
// checks.
TEST(OpixBuffer, CopyBufferCopiesDataIdsAndStatuses)
{
    for (DataFormat::Layout layout : {DataFormat::SCAN, DataFormat::SUBCOMPONENT}) {
        const DataFormat format = scanFormat(layout);
        OpixBuffer source(&format, 2);
        OpixBuffer destination(&format, 3);
        for (int scan = 0; scan < 2; ++scan) {
            uint16_t* range = nullptr;
            ASSERT_EQ(source.getWritePointer("Lx3D 1", "Range", scan, range), OpixBuffer::OK);
            for (int i = 0; i < 40; ++i) {
                // The scan number is part of each value, so a scan copied to the wrong place is
                // noticed: the last value of scan 1 is 1000 + 39 = 1039.
                range[i] = static_cast<uint16_t>(1000 * scan + i);
            }
            source.setScanID(scan, 10 + scan);
            source.setScanStatus(scan, scan);
        }
        ASSERT_EQ(source.copyBuffer(destination), OpixBuffer::OK) << layout;
        const uint16_t* copied = nullptr;
        ASSERT_EQ(destination.getReadPointer("Lx3D 1", "Range", 1, copied), OpixBuffer::OK);
        EXPECT_EQ(copied[39], 1039) << layout;
        EXPECT_EQ(destination.getScanID(1), 11u);
        EXPECT_EQ(destination.getScanStatus(1), 1);
    }
}

// All conditions are checked before anything is copied, so a refused destination keeps its ids. A
// different layout gives TYPE_MISMATCH, too little room gives NO_MEMORY.
TEST(OpixBuffer, CopyBufferRefusesADestinationThatDoesNotFit)
{
    const DataFormat scan = scanFormat();
    const DataFormat subcomponent = scanFormat(DataFormat::SUBCOMPONENT);
    DataFormat smaller;
    smaller.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 40, 20, "WORD"}}));
    DataFormat smallerFields = smaller;
    smallerFields.setLayout(DataFormat::SUBCOMPONENT);

    OpixBuffer source(&scan, 4);
    source.setScanID(0, 42);
    OpixBuffer sourceFields(&subcomponent, 4);
    OpixBuffer otherLayout(&subcomponent, 4);
    OpixBuffer fewerScans(&scan, 3);
    OpixBuffer smallerScans(&smaller, 8);
    OpixBuffer smallerBlocks(&smallerFields, 8);
    OpixBuffer empty;

    EXPECT_EQ(source.copyBuffer(otherLayout), OpixBuffer::TYPE_MISMATCH);
    EXPECT_EQ(otherLayout.getScanID(0), 0u) << "nothing copied";
    EXPECT_EQ(source.copyBuffer(fewerScans), OpixBuffer::NO_MEMORY);
    EXPECT_EQ(fewerScans.getScanID(0), 0u);
    // More scans do not make up for smaller ones: 8 * 40 = 320 bytes against the 4 * 100 = 400 of
    // the source.
    EXPECT_EQ(source.copyBuffer(smallerScans), OpixBuffer::NO_MEMORY);
    // The "Range" blocks are equally large here, 4 * 80 and 8 * 40 bytes. The destination has no
    // blocks for "Mark" and "Flags", though, so it still does not fit.
    EXPECT_EQ(sourceFields.copyBuffer(smallerBlocks), OpixBuffer::NO_MEMORY);
    EXPECT_EQ(source.copyBuffer(empty), OpixBuffer::NO_MEMORY);
    // Copying a buffer onto itself counts as success.
    EXPECT_EQ(source.copyBuffer(source), OpixBuffer::OK);
}

// For an image format, width and height come from the traits of the component, not from scan count
// and scan size: this buffer has one scan but a height of 5. Traits of another kind, or a format
// without components, raise an ImageFormatError.
TEST(OpixBuffer, ImageSizeComesFromImageTraits)
{
    const DataFormat image = imageFormat(37, 5, 37, imageTraits(37, 5));
    OpixBuffer buffer(&image, 1);
    EXPECT_EQ(buffer.getWidth(), 37);
    EXPECT_EQ(buffer.getHeight(), 5);

    const DataFormat worldImage = imageFormat(37, 5, 37, new WorldRangeTraits);
    OpixBuffer withoutImageTraits(&worldImage, 1);
    try {
        withoutImageTraits.getWidth();
        FAIL() << "no exception";
    } catch (const ImageFormatError& error) {
        EXPECT_STREQ(error.what(), "DataFormat without image traits");
    }
    DataFormat empty;
    empty.setConfigType(DataFormat::IMAGE);
    OpixBuffer emptyImage(&empty, 1);
    EXPECT_THROW(emptyImage.getHeight(), ImageFormatError);
    // This case leaves saveImage as an exception, while the failures in ImagesThatCannotBeWritten
    // come back as codes.
    EXPECT_THROW(emptyImage.saveImage("unused.png", "PNG"), ImageFormatError);
}

namespace {

// The stride is passed separately from the width, because rows may be stored with bytes at their
// end that are no pixels. A failing ASSERT leaves only this helper; the calling test goes on.
void expectGreyImage(const std::filesystem::path& file, const uint8_t* bytes, int width, int height, int stride)
{
    QImage read(QString::fromStdString(file.string()));
    ASSERT_FALSE(read.isNull()) << file;
    ASSERT_EQ(read.width(), width);
    ASSERT_EQ(read.height(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For a pixel with equal red, green and blue, qGray gives back that very value, so it
            // can be compared with the stored byte.
            ASSERT_EQ(qGray(read.pixel(x, y)), bytes[y * stride + x]) << "pixel " << x << "," << y;
        }
    }
}

} // namespace

// Each scan becomes one image row and each byte one grey pixel. QImage aligns its own rows to four
// bytes, 40 for a width of 37, so copying the block in one piece would shift each row after the
// first.
TEST(OpixBuffer, RangeBufferSavesAsGreyImageRowPerScan)
{
    // 10 scans of 37 bytes: rows whose width is no multiple of four must still come out in place.
    DataFormat format;
    format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 37, 37, "BYTE"}}));
    OpixBuffer buffer(&format, 10);
    uint8_t* block = buffer.getWritePointer(0);
    for (int i = 0; i < 370; ++i) {
        // The cast keeps the value modulo 256: byte 37, the first of the second row, is 259 - 256
        // = 3.
        block[i] = static_cast<uint8_t>(i * 7);
    }
    ScratchFolder folder;
    for (const char* kind : {"PNG", "BMP"}) {
        const auto file = folder.file(std::string("range.") + kind);
        ASSERT_EQ(buffer.saveImage(file.string(), kind), OpixBuffer::OK) << kind;
        expectGreyImage(file, block, 37, 10, 37);
    }
    EXPECT_EQ(block[1], 7) << "the buffer is not changed";
}

// The rows are 40 bytes apart but only 37 bytes of each are pixels. Row 1 has to start with byte
// 40, which holds 215; taking the width for the stride would give byte 37 with 218.
TEST(OpixBuffer, ImageBufferSavesItsRowsWithTheirStride)
{
    // 5 rows of 37 pixels, each row stored in 40 bytes.
    const DataFormat image = imageFormat(37, 5, 40, imageTraits(37, 5));
    OpixBuffer buffer(&image, 1);
    uint8_t* block = buffer.getWritePointer(0);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 200; ++i) {
        block[i] = static_cast<uint8_t>(255 - i);
    }
    ScratchFolder folder;
    const auto file = folder.file("image.png");
    ASSERT_EQ(buffer.saveImage(file.string(), "PNG"), OpixBuffer::OK);
    expectGreyImage(file, block, 37, 5, 40);
}

// Two codes are told apart. A layout without a single block of scans gives NO_MEMORY, while an
// image that cannot be formed or stored gives IMAGE_NOT_WRITTEN.
TEST(OpixBuffer, ImagesThatCannotBeWritten)
{
    ScratchFolder folder;
    const DataFormat fields = scanFormat(DataFormat::SUBCOMPONENT);
    OpixBuffer subcomponentBuffer(&fields, 2);
    EXPECT_EQ(subcomponentBuffer.saveImage(folder.file("a.png").string(), "PNG"), OpixBuffer::NO_MEMORY);

    // Traits claiming more pixels per row than a row holds: nothing may be read beyond the buffer.
    const DataFormat tooWide = imageFormat(64, 5, 40, imageTraits(64, 5));
    OpixBuffer wideBuffer(&tooWide, 1);
    EXPECT_EQ(wideBuffer.saveImage(folder.file("b.png").string(), "PNG"), OpixBuffer::IMAGE_NOT_WRITTEN);

    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 2);
    // The folder "missing" is not created, so the file cannot be opened for writing.
    EXPECT_EQ(buffer.saveImage((folder.file("missing") / "c.png").string(), "PNG"), OpixBuffer::IMAGE_NOT_WRITTEN);

    // With no scans the image would have no rows.
    OpixBuffer noScans(&format, 0);
    EXPECT_EQ(noScans.saveImage(folder.file("d.png").string(), "PNG"), OpixBuffer::IMAGE_NOT_WRITTEN);
}

// The colours are read from a block of their own, so this works with the SUBCOMPONENT layout.
// Three scans of 24 bytes give 18 pixels of four bytes, one row of six per scan.
TEST(OpixBuffer, ColourSubComponentSavesAs32BitImage)
{
    DataFormat format;
    format.setLayout(DataFormat::SUBCOMPONENT);
    format.addComponent(makeComponent("Lx3D 1", 1, {{"Range", 12, 6, "WORD"}, {"Color", 24, 6, "RGB2"}}));
    OpixBuffer buffer(&format, 3);
    uint32_t* colours = nullptr;
    ASSERT_EQ(buffer.getWritePointer("Lx3D 1", "Color", colours), OpixBuffer::OK);
    for (int i = 0; i < 18; ++i) {
        // The factor steps all three channels at once without a carry between them. The last
        // pixel, 17 * 0x0A0B0C, is 0xAABBCC, so the top byte stays at 0xFF.
        colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0A0B0C);
    }
    ScratchFolder folder;
    const auto file = folder.file("colour.png");
    ASSERT_EQ(buffer.saveImageRGB(file.string(), "PNG"), OpixBuffer::OK);
    QImage read(QString::fromStdString(file.string()));
    ASSERT_EQ(read.width(), 6);
    ASSERT_EQ(read.height(), 3);
    // Column 5 of row 2 is element 2 * 6 + 5 = 17, the last one written. The mask leaves the top
    // byte out of the comparison.
    EXPECT_EQ(read.pixel(5, 2) & 0xFFFFFFu, colours[17] & 0xFFFFFFu);

    const DataFormat plain = scanFormat(DataFormat::SUBCOMPONENT);
    OpixBuffer noColour(&plain, 3);
    EXPECT_EQ(noColour.saveImageRGB(folder.file("x.png").string(), "PNG"), OpixBuffer::NO_COMPONENT);
    const DataFormat scan = scanFormat();
    OpixBuffer scanBuffer(&scan, 3);
    // This format has no colour field either, but the answer is NO_MEMORY: the layout is judged
    // before the field is looked for.
    EXPECT_EQ(scanBuffer.saveImageRGB(folder.file("y.png").string(), "PNG"), OpixBuffer::NO_MEMORY);
}

// Format, scan ids, statuses and data have to come back from the file for both layouts. The format
// name is in upper case because the format is stored as text, and reading that text upper-cases
// the name.
TEST(OpixBuffer, BufferFileRoundTrip)
{
    ScratchFolder folder;
    for (DataFormat::Layout layout : {DataFormat::SCAN, DataFormat::SUBCOMPONENT}) {
        DataFormat format = scanFormat(layout);
        format.setName("PROFILE");
        OpixBuffer buffer(&format, 3);
        for (int scan = 0; scan < 3; ++scan) {
            uint16_t* range = nullptr;
            ASSERT_EQ(buffer.getWritePointer("Lx3D 1", "Range", scan, range), OpixBuffer::OK);
            for (int i = 0; i < 40; ++i) {
                range[i] = static_cast<uint16_t>(scan * 100 + i);
            }
            int32_t* marks = nullptr;
            ASSERT_EQ(buffer.getWritePointer("Lx3D 1", "Mark", scan, marks), OpixBuffer::OK);
            std::memset(marks, 0, 16);
            // A negative number shows that the sign survives, and scan 2 gets status 100 so that
            // the statuses are not all zero.
            marks[3] = -scan;
            uint8_t* flags = nullptr;
            ASSERT_EQ(buffer.getWritePointer("Lx3D 1", "Flags", scan, flags), OpixBuffer::OK);
            std::memset(flags, scan, 4);
            buffer.setScanID(scan, 500 + scan);
            buffer.setScanStatus(scan, scan == 2 ? 100 : 0);
        }
        // The layout is part of the name, so the second pass of the loop writes a file of its own.
        const auto file = folder.file("buffers" + std::to_string(layout) + ".bin");
        ASSERT_EQ(buffer.saveBuffer(file.string(), false), OpixBuffer::OK);
        OpixBuffer other(&format, 1);
        // The true appends where the false above starts the file anew. Loading then has to give
        // the first record: three scans and not the single one added here.
        ASSERT_EQ(other.saveBuffer(file.string(), true), OpixBuffer::OK) << "a second record after the first";

        // The caller owns the loaded buffer, and null stands for a file that could not be read.
        std::unique_ptr<OpixBuffer> loaded(OpixBuffer::loadBuffer(file.string()));
        ASSERT_NE(loaded, nullptr) << layout;
        EXPECT_TRUE(*loaded->getDataFormat() == format);
        ASSERT_EQ(loaded->getNoScans(), 3);
        for (int scan = 0; scan < 3; ++scan) {
            EXPECT_EQ(loaded->getScanID(scan), 500u + scan);
            const uint16_t* range = nullptr;
            const int32_t* marks = nullptr;
            ASSERT_EQ(loaded->getReadPointer("Lx3D 1", "Range", scan, range), OpixBuffer::OK);
            ASSERT_EQ(loaded->getReadPointer("Lx3D 1", "Mark", scan, marks), OpixBuffer::OK);
            EXPECT_EQ(range[39], scan * 100 + 39);
            EXPECT_EQ(marks[3], -scan);
        }
        EXPECT_EQ(loaded->getScanStatus(2), 100);
    }
}

// Each row spoils one part of a good record, and loadBuffer must answer null without trusting the
// lengths it finds. The record starts with 8 bytes of magic, then a 4-byte text length with the
// lowest byte first, the format text from byte 12, and after it the scan count.
TEST(OpixBuffer, DamagedBufferFilesAreRefused)
{
    ScratchFolder folder;
    const DataFormat format = scanFormat();
    OpixBuffer buffer(&format, 2);
    std::memset(buffer.getWritePointer(0), 0, 200);
    const auto good = folder.file("good.bin");
    ASSERT_EQ(buffer.saveBuffer(good.string(), false), OpixBuffer::OK);
    const std::string record = readWholeFile(good);

    auto withBytes = [&](const std::string& name, const std::string& bytes) {
        const auto path = folder.file(name);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything loads it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    };
    std::string hugeText = record;
    hugeText[8 + 3] = '\x7F'; // format text length of almost 2 GiB
    std::string manyScans = record;
    // The text is shorter than 65536 bytes, so the two low bytes of the length are enough. The
    // casts keep a byte above 127 from being extended as a negative number.
    const size_t textBytes = static_cast<uint8_t>(record[8]) | (static_cast<uint8_t>(record[9]) << 8);
    // The count starts right after the text, and its fourth byte is the highest: 0x40000002, or
    // 1073741826, in place of 2.
    manyScans[12 + textBytes + 3] = '\x40'; // a billion scans

    struct Row {
        const char* legend;
        std::string path;
    } rows[] = {
        {"missing file", folder.file("none.bin").string()},
        {"empty file", withBytes("empty.bin", "")},
        {"wrong magic", withBytes("magic.bin", "OPIXBUF2" + record.substr(8))},
        {"cut inside the memory", withBytes("cut.bin", record.substr(0, record.size() - 1))},
        {"format text length beyond the file", withBytes("text.bin", hugeText)},
        {"scan count beyond the file", withBytes("scans.bin", manyScans)},
        {"format text that is no format", withBytes("xml.bin", std::string("OPIXBUF1\x03\0\0\0<a>", 15))},
    };
    for (const Row& row : rows) {
        std::unique_ptr<OpixBuffer> loaded(OpixBuffer::loadBuffer(row.path));
        EXPECT_EQ(loaded, nullptr) << row.legend;
    }
    // The unchanged file is loaded last to show that the rows above fail because of their damage
    // and not because of the way the record was written.
    std::unique_ptr<OpixBuffer> loaded(OpixBuffer::loadBuffer(good.string()));
    EXPECT_NE(loaded, nullptr);
}
