/*
 * Reads the child elements into local variables through a ParameterList, then copies these into a
 * new SensorRangeTraits owned by the caller. The locals start with the new object's own values, so
 * the setters can run unconditionally even when parameters are missing. An element without
 * children gives null.
 */
#include "SensorRangeTraitsParser.h"

#include "ParameterList.h"
#include "TypedPrmParser.h"
#include "opix/SensorRangeTraits.h"

#include <memory>

namespace opix {

SensorRangeTraitsParser::SensorRangeTraitsParser() : TraitsParser(new SensorRangeTraits) {}

Traits* SensorRangeTraitsParser::parse(const QDomElement& element) const
{
    if (!element.hasChildNodes()) {
        return nullptr;
    }
    auto traits = std::make_unique<SensorRangeTraits>();
    std::string coordinates = traits->getCoordinates();
    float x[4] = {traits->getX0(), traits->getX1(), traits->getX2(), traits->getX3()};
    float z[4] = {traits->getZ0(), traits->getZ1(), traits->getZ2(), traits->getZ3()};
    float originX = traits->getOriginX(), scaleX = traits->getScaleX();
    float originZ = traits->getOriginZ(), scaleZ = traits->getScaleZ();
    // The parsers keep the addresses of the locals above; being declared after them, the list is
    // destroyed first.
    ParameterList parameters;
    parameters.add(new TypedPrmParser<std::string>(&coordinates, "COORDINATES"));
    for (int i = 0; i < 4; ++i) {
        // Gives the names "FOV X0" to "FOV X3", each tied to the array slot of the same index.
        parameters.add(new TypedPrmParser<float>(&x[i], "FOV X" + std::to_string(i)));
    }
    for (int i = 0; i < 4; ++i) {
        parameters.add(new TypedPrmParser<float>(&z[i], "FOV Z" + std::to_string(i)));
    }
    parameters.add(new TypedPrmParser<float>(&originX, "ORIGIN X"));
    parameters.add(new TypedPrmParser<float>(&scaleX, "SCALE X"));
    parameters.add(new TypedPrmParser<float>(&originZ, "ORIGIN Z"));
    parameters.add(new TypedPrmParser<float>(&scaleZ, "SCALE Z"));
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // The result is ignored on purpose, so unknown children and repeated parameters are
        // skipped. A conversion error leaves parse before any setter has run, and the unique_ptr
        // frees the traits.
        parameters.apply(child);
    }
    traits->setCoordinates(coordinates.c_str());
    traits->setX0(x[0]);
    traits->setX1(x[1]);
    traits->setX2(x[2]);
    traits->setX3(x[3]);
    traits->setZ0(z[0]);
    traits->setZ1(z[1]);
    traits->setZ2(z[2]);
    traits->setZ3(z[3]);
    traits->setOriginX(originX);
    traits->setScaleX(scaleX);
    traits->setOriginZ(originZ);
    traits->setScaleZ(scaleZ);
    return traits.release();
}

} // namespace opix
