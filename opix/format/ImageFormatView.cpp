/*
 * Checks once, in the constructor, that a format can be read as an image, so that height and width
 * need no checks of their own. The pointers are borrowed: the format must outlive the view and
 * keep its first component.
 */
#include "ImageFormatView.h"

#include "opix/Component.h"
#include "opix/DataFormat.h"
#include "opix/ImageFormatError.h"
#include "opix/ImageTraits.h"

namespace opix {

ImageFormatView::ImageFormatView(const DataFormat* format) : m_format(format), m_traits(nullptr), m_component(nullptr)
{
    if (format == nullptr || format->getConfigType() != DataFormat::IMAGE) {
        throw ImageFormatError("Not an image format");
    }
    m_component = format->getComponent(0);
    if (m_component == nullptr) {
        throw ImageFormatError("Empty DataFormat");
    }
    // The cast also yields null for a null pointer, so missing traits and traits of another kind
    // end in the same error.
    m_traits = dynamic_cast<const ImageTraits*>(m_component->getTraits());
    if (m_traits == nullptr) {
        throw ImageFormatError("DataFormat without image traits");
    }
}

unsigned ImageFormatView::height() const
{
    return m_component->getHeight();
}

unsigned ImageFormatView::width() const
{
    return m_traits->getSizeX();
}

} // namespace opix
