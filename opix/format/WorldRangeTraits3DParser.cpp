/*
 * Turns an element's parameter children into a new WorldRangeTraits3D. Typed parsers first write
 * into local variables, and the setters move the results into the object once all children have
 * been visited.
 */
#include "WorldRangeTraits3DParser.h"

#include "ParameterList.h"
#include "TypedPrmParser.h"
#include "opix/WorldRangeTraits3D.h"

#include <memory>

namespace opix {

WorldRangeTraits3DParser::WorldRangeTraits3DParser() : TraitsParser(new WorldRangeTraits3D) {}

Traits* WorldRangeTraits3DParser::parse(const QDomElement& element) const
{
    // Attributes alone do not count: an element without children yields null, which
    // TraitsParserRegistry::parseTraits() passes on.
    if (!element.hasChildNodes()) {
        return nullptr;
    }
    // Held by unique_ptr so that the object is freed if reading a parameter throws, for example on
    // a bound whose text is not a number.
    auto traits = std::make_unique<WorldRangeTraits3D>();
    // The parsers keep the addresses of these locals, which are declared before the list and so
    // outlive it.
    float lowerX = traits->getLowerBoundX(), lowerY = traits->getLowerBoundY(), lowerZ = traits->getLowerBoundZ();
    float upperX = traits->getUpperBoundX(), upperY = traits->getUpperBoundY(), upperZ = traits->getUpperBoundZ();
    std::string unit = traits->getCoordinateUnit();
    ParameterList parameters;
    parameters.add(new TypedPrmParser<float>(&lowerX, "lower bound x"));
    parameters.add(new TypedPrmParser<float>(&lowerY, "lower bound y"));
    parameters.add(new TypedPrmParser<float>(&lowerZ, "lower bound z"));
    parameters.add(new TypedPrmParser<float>(&upperX, "upper bound x"));
    parameters.add(new TypedPrmParser<float>(&upperY, "upper bound y"));
    parameters.add(new TypedPrmParser<float>(&upperZ, "upper bound z"));
    parameters.add(new TypedPrmParser<std::string>(&unit, "coordinate unit"));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        parameters.apply(child);
    }
    traits->setLowerBoundX(lowerX);
    traits->setLowerBoundY(lowerY);
    traits->setLowerBoundZ(lowerZ);
    traits->setUpperBoundX(upperX);
    traits->setUpperBoundY(upperY);
    traits->setUpperBoundZ(upperZ);
    traits->setCoordinateUnit(unit.c_str());
    // Ownership passes to the caller here.
    return traits.release();
}

} // namespace opix
