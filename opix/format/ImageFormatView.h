// A checked look at an image format: component 0 with its image traits. Made for the duration of one image
// operation; it throws ImageFormatError when the format cannot be read as an image.
#pragma once

namespace opix {

class Component;
class DataFormat;
class ImageTraits;

class ImageFormatView {
public:
    // Throws "Not an image format", "Empty DataFormat" or "DataFormat without image traits".
    explicit ImageFormatView(const DataFormat* format);

    const DataFormat& format() const { return *m_format; }
    const ImageTraits& traits() const { return *m_traits; }
    const Component& component() const { return *m_component; }

    // Rows of the image: component 0's height.
    unsigned height() const;
    // Pixels of a row: the traits' size x.
    unsigned width() const;

private:
    const DataFormat* m_format;
    const ImageTraits* m_traits;
    const Component* m_component;
};

} // namespace opix
