/*
 * Reads the X and R bounds and the unit of an element into a new WorldRangeTraits. Values pass
 * through locals that start from the object's own defaults, and the setters run after the last
 * child.
 */
#include "WorldRangeTraitsParser.h"

#include "ParameterList.h"
#include "TypedPrmParser.h"
#include "opix/WorldRangeTraits.h"

#include <memory>

namespace opix {

// The default object passed to the base supplies the type name that tags are compared with.
WorldRangeTraitsParser::WorldRangeTraitsParser() : TraitsParser(new WorldRangeTraits) {}

Traits* WorldRangeTraitsParser::parse(const QDomElement& element) const
{
    if (!element.hasChildNodes()) {
        return nullptr;
    }
    auto traits = std::make_unique<WorldRangeTraits>();
    float lowerX = traits->getLowerBoundX(), lowerR = traits->getLowerBoundR();
    float upperX = traits->getUpperBoundX(), upperR = traits->getUpperBoundR();
    std::string unit = traits->getCoordinateUnit();
    // Declared after the locals, so it is destroyed before the variables its parsers point to.
    ParameterList parameters;
    parameters.add(new TypedPrmParser<float>(&lowerX, "lower bound x"));
    parameters.add(new TypedPrmParser<float>(&lowerR, "lower bound r"));
    parameters.add(new TypedPrmParser<float>(&upperX, "upper bound x"));
    parameters.add(new TypedPrmParser<float>(&upperR, "upper bound r"));
    // Takes the first word alone, so "mm pixels" is read as "mm".
    parameters.add(new TypedPrmParser<std::string>(&unit, "coordinate unit"));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        parameters.apply(child);
    }
    // Reached when no child threw, so a partly read object is not returned.
    traits->setLowerBoundX(lowerX);
    traits->setLowerBoundR(lowerR);
    traits->setUpperBoundX(upperX);
    traits->setUpperBoundR(upperR);
    traits->setCoordinateUnit(unit.c_str());
    return traits.release();
}

} // namespace opix
