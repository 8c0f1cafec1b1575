/*
 * Turns the children of an image traits element into a new ImageTraits: locals start from a fresh
 * object's values, a parameter list fills them while the children are walked, and the setters
 * store the outcome.
 */
#include "ImageTraitsParser.h"

#include "ParameterList.h"
#include "TypedPrmParser.h"
#include "opix/ImageTraits.h"

#include <memory>

namespace opix {

ImageTraitsParser::ImageTraitsParser() : TraitsParser(new ImageTraits) {}

Traits* ImageTraitsParser::parse(const QDomElement& element) const
{
    // An element without children gives null, not an image of size zero.
    if (!element.hasChildNodes()) {
        return nullptr;
    }
    auto traits = std::make_unique<ImageTraits>();
    uint32_t sizeX = traits->getSizeX(), sizeY = traits->getSizeY();
    uint32_t offsetX = traits->getOffsetX(), offsetY = traits->getOffsetY();
    ParameterList parameters;
    // The parsers get the addresses of the locals, which therefore stand before the list.
    parameters.add(new TypedPrmParser<uint32_t>(&sizeX, "size x"));
    parameters.add(new TypedPrmParser<uint32_t>(&sizeY, "size y"));
    parameters.add(new TypedPrmParser<uint32_t>(&offsetX, "offset x"));
    parameters.add(new TypedPrmParser<uint32_t>(&offsetY, "offset y"));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        parameters.apply(child);
    }
    traits->setSizeX(sizeX);
    traits->setSizeY(sizeY);
    traits->setOffsetX(offsetX);
    traits->setOffsetY(offsetY);
    // Ownership passes to the caller.
    return traits.release();
}

} // namespace opix
