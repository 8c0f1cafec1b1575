// A buffer of scans (profiles) or one image, laid out by a private copy of a data format, with an id and a
// status word per scan. The memory lies in one block for all scans (layout SCAN) or in one block per
// sub-component (layout SUBCOMPONENT). Pointers are computed into that memory, never copied out.
//
// Status results: 0 success; 5002 no component of that name (saveImageRGB: no readable "Color" data);
// 5003 no sub-component of that name; 5004 the value type does not match the element type (copyBuffer:
// the layouts differ); 5005 no memory for the request: no block, a scan outside the buffer, the wrong
// layout for the operation, or a copy destination too small for this buffer; 5006 allocation failed;
// -1 the image or buffer file could not be written, or the format is of no kind that saves as an image.
#pragma once

#include "DataFormat.h"
#include "Export.h"

#include <cstdint>
#include <string>

namespace opix {

class OPIX_EXPORT OpixBuffer {
public:
    enum Status {
        OK = 0,
        NO_COMPONENT = 5002,
        NO_SUBCOMPONENT = 5003,
        TYPE_MISMATCH = 5004,
        NO_MEMORY = 5005,
        ALLOCATION_FAILED = 5006,
        IMAGE_NOT_WRITTEN = -1,
        FILE_NOT_WRITTEN = -1,
    };

    class Container;

    // An empty format, no memory, no scans.
    OpixBuffer();
    // Lays the buffer out by the format read from the text; a text that does not read leaves the buffer
    // without memory and scan arrays. Throws ParameterConversionError as DataFormat::init does.
    OpixBuffer(const char* formatXml, int noScans);
    OpixBuffer(const DataFormat* format, int noScans);
    OpixBuffer(const OpixBuffer&) = delete;
    OpixBuffer& operator=(const OpixBuffer&) = delete;
    virtual ~OpixBuffer();

    // Typed read pointers of one sub-component of one scan.
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const void*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const uint16_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const uint32_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const float*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const int32_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, int scan,
                               const uint8_t*& pointer) const;
    // The bytes of one scan; null for a scan outside the buffer or a SUBCOMPONENT buffer.
    virtual const uint8_t* getReadPointer(int scan) const;
    // Typed read pointers of a sub-component's whole block (SUBCOMPONENT buffers only).
    virtual int getReadPointer(const char* component, const char* subComponent, const void*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, const float*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, const int32_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent,
                               const uint32_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent,
                               const uint16_t*& pointer) const;
    virtual int getReadPointer(const char* component, const char* subComponent, const uint8_t*& pointer) const;

    virtual uint8_t* getWritePointer(int scan);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, void*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, uint16_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, uint32_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, float*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, int32_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int scan, uint8_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, void*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, float*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, int32_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, uint32_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, uint16_t*& pointer);
    virtual int getWritePointer(const char* component, const char* subComponent, uint8_t*& pointer);

    // Lays the buffer out anew by a deep copy of format; noScans > 0 also remakes the scan arrays zeroed,
    // noScans <= 0 keeps them. Pointers handed out before become invalid. 0 or 5006.
    virtual int setDataFormat(const DataFormat* format, int noScans);

    const DataFormat* getDataFormat() const;
    DataFormat::Layout getLayout() const;
    int getNoScans() const;
    int getNoScansInternal() const;
    // Bytes of one scan.
    int getScanSize() const;

    // A scan outside the buffer reads as one left unfilled and lost in full: id 0xFFFFFFFF, status the scan
    // size. The setters return 0, or 5005 for a scan outside the buffer.
    uint32_t getScanID(int scan) const;
    int setScanID(int scan, uint32_t id);
    int getScanStatus(int scan) const;
    int setScanStatus(int scan, int status);

    // Image formats: the image's rows and pixels per row (ImageFormatError when component 0 has no image
    // traits); other formats: the number of scans and the bytes of one scan.
    int getHeight() const;
    int getWidth() const;

    // Copies the scans, ids and statuses into destination, which must have the same layout, scans of the
    // same size and at least as many of them.
    int copyBuffer(OpixBuffer& destination) const;

    // Writes a SCAN buffer as an 8-bit grey image (one pixel per byte) in the given image format ("PNG",
    // "BMP", ...; empty: chosen from the file name).
    int saveImage(const std::string& fileName, const std::string& format) const
    {
        return saveImageInternal(fileName.c_str(), format.c_str());
    }
    // Writes the 32-bit "Color" sub-component of component 0 of a SUBCOMPONENT range buffer as an image.
    int saveImageRGB(const std::string& fileName, const std::string& format) const
    {
        return saveImageInternalRGB(fileName.c_str(), format.c_str());
    }

    // Writes the buffer (its format, scan ids, statuses and memory) to a buffer file; with append the record
    // is added at the end of an existing file instead of replacing it. 0, or -1 when the file cannot be
    // written.
    int saveBuffer(const std::string& fileName, bool append) const
    {
        return saveBufferInternal(fileName.c_str(), append);
    }
    // A new buffer (owned by the caller) from the first record of a buffer file; null when the file cannot
    // be read or holds no sound record.
    static OpixBuffer* loadBuffer(const std::string& fileName) { return loadBufferInternal(fileName.c_str()); }

    // Zeroes the scan arrays and the memory (for the library's own image filters).
    OPIX_LOCAL void clear();

protected:
    int saveImageInternal(const char* fileName, const char* format) const;
    int saveImageInternalRGB(const char* fileName, const char* format) const;
    int saveBufferInternal(const char* fileName, bool append) const;
    static OpixBuffer* loadBufferInternal(const char* fileName);

private:
    bool hasScan(int scan) const;
    template <typename Pointer>
    int typedPointer(const char* component, const char* subComponent, const int* scan, Pointer& pointer) const;

    DataFormat* m_dataFormat;
    Container* m_container;
    int32_t m_noScans;
    uint32_t* m_scanIds;
    int32_t* m_scanStatuses;
};

} // namespace opix
