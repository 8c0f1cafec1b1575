// Image traits and their "imagetraits" element.
#include "opix/ImageTraits.h"

#include "FormatXml.h"

namespace opix {

// Fields start at zero: a reply that lacks some of them still describes a defined (empty) image.
struct ImageTraits::Fields {
    // ImageFormatView takes the image width from here, while it takes the height from the
    // component and not from sizeY.
    uint32_t sizeX = 0;
    uint32_t sizeY = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
};

ImageTraits::ImageTraits() : Traits("ImageTraits"), m_fields(new Fields) {}

// The fields are copied into a new object, so a change to one copy does not show in the other and
// each destructor frees its own.
ImageTraits::ImageTraits(const ImageTraits& other) : Traits(other), m_fields(new Fields(*other.m_fields)) {}

ImageTraits::~ImageTraits()
{
    delete m_fields;
}

uint32_t ImageTraits::getSizeX() const { return m_fields->sizeX; }
uint32_t ImageTraits::getSizeY() const { return m_fields->sizeY; }
uint32_t ImageTraits::getOffsetX() const { return m_fields->offsetX; }
uint32_t ImageTraits::getOffsetY() const { return m_fields->offsetY; }
void ImageTraits::setSizeX(uint32_t value) { m_fields->sizeX = value; }
void ImageTraits::setSizeY(uint32_t value) { m_fields->sizeY = value; }
void ImageTraits::setOffsetX(uint32_t value) { m_fields->offsetX = value; }
void ImageTraits::setOffsetY(uint32_t value) { m_fields->offsetY = value; }

// Copies the object through a base pointer with its real type kept; the caller receives a new
// object to own.
Traits* ImageTraits::clone() const
{
    return new ImageTraits(*this);
}

QDomDocument ImageTraits::toXmlHelper() const
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("imagetraits"));
    // These names, with their inner blank, are the ones ImageTraitsParser looks for; a change here
    // must be made there too.
    appendParameter(document, element, "size x", unsignedText(m_fields->sizeX));
    appendParameter(document, element, "size y", unsignedText(m_fields->sizeY));
    appendParameter(document, element, "offset x", unsignedText(m_fields->offsetX));
    appendParameter(document, element, "offset y", unsignedText(m_fields->offsetY));
    document.appendChild(element);
    return document;
}

QDomElement ImageTraits::toXml() const
{
    // The element is copied out because the document built here is gone after this statement.
    return freeDocumentElement(toXmlHelper());
}

void ImageTraits::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
