// 3D world range traits and their "worldrangetraits3d" element.
#include "opix/WorldRangeTraits3D.h"

#include "FormatXml.h"

namespace opix {

// Holds a lower and an upper bound for each of three axes plus one unit shared by all of them. The
// setters do not compare bounds, so a lower bound above its upper one is stored as it is.
struct WorldRangeTraits3D::Fields {
    std::string coordinateUnit;
    float lowerBoundX = 0.0f;
    float lowerBoundY = 0.0f;
    float lowerBoundZ = 0.0f;
    float upperBoundX = 0.0f;
    float upperBoundY = 0.0f;
    float upperBoundZ = 0.0f;
};

// The type name differs from that of the two-axis traits by its "3D" ending, and since tags are
// compared in full, neither parser accepts the other's element.
WorldRangeTraits3D::WorldRangeTraits3D() : Traits("WorldRangeTraits3D"), m_fields(new Fields) {}

// Copies the values and not the pointer, as each object deletes its own Fields.
WorldRangeTraits3D::WorldRangeTraits3D(const WorldRangeTraits3D& other)
    : Traits(other), m_fields(new Fields(*other.m_fields))
{
}

// Frees the bounds and unit; the base destructor then frees the type name.
WorldRangeTraits3D::~WorldRangeTraits3D()
{
    delete m_fields;
}

float WorldRangeTraits3D::getLowerBoundX() const { return m_fields->lowerBoundX; }
float WorldRangeTraits3D::getLowerBoundY() const { return m_fields->lowerBoundY; }
float WorldRangeTraits3D::getLowerBoundZ() const { return m_fields->lowerBoundZ; }
float WorldRangeTraits3D::getUpperBoundX() const { return m_fields->upperBoundX; }
float WorldRangeTraits3D::getUpperBoundY() const { return m_fields->upperBoundY; }
float WorldRangeTraits3D::getUpperBoundZ() const { return m_fields->upperBoundZ; }
void WorldRangeTraits3D::setLowerBoundX(float value) { m_fields->lowerBoundX = value; }
void WorldRangeTraits3D::setLowerBoundY(float value) { m_fields->lowerBoundY = value; }
void WorldRangeTraits3D::setLowerBoundZ(float value) { m_fields->lowerBoundZ = value; }
void WorldRangeTraits3D::setUpperBoundX(float value) { m_fields->upperBoundX = value; }
void WorldRangeTraits3D::setUpperBoundY(float value) { m_fields->upperBoundY = value; }
void WorldRangeTraits3D::setUpperBoundZ(float value) { m_fields->upperBoundZ = value; }

// Null is stored as the empty text, so the unit can be read without a null check.
void WorldRangeTraits3D::setCoordinateUnit(const char* unit)
{
    m_fields->coordinateUnit = unit != nullptr ? unit : "";
}

void WorldRangeTraits3D::getCoordinateUnitInternal(StringH& text) const
{
    text.init(m_fields->coordinateUnit);
}

// Lets a holder of a Traits pointer copy the object without knowing its kind; the new object
// belongs to the caller.
Traits* WorldRangeTraits3D::clone() const
{
    return new WorldRangeTraits3D(*this);
}

// Builds a new document from the current values at each call; toXml() and toStringInternal() both
// use it, so element and text have the same content.
QDomDocument WorldRangeTraits3D::toXmlHelper() const
{
    const Fields& f = *m_fields;
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("worldrangetraits3d"));
    // The names must match those registered in WorldRangeTraits3DParser::parse(), or written
    // bounds would not be found on reading.
    appendParameter(document, element, "lower bound x", floatText(f.lowerBoundX));
    appendParameter(document, element, "lower bound y", floatText(f.lowerBoundY));
    appendParameter(document, element, "lower bound z", floatText(f.lowerBoundZ));
    appendParameter(document, element, "upper bound x", floatText(f.upperBoundX));
    appendParameter(document, element, "upper bound y", floatText(f.upperBoundY));
    appendParameter(document, element, "upper bound z", floatText(f.upperBoundZ));
    appendParameter(document, element, "coordinate unit", qtText(f.coordinateUnit));
    document.appendChild(element);
    return document;
}

QDomElement WorldRangeTraits3D::toXml() const
{
    return freeDocumentElement(toXmlHelper());
}

void WorldRangeTraits3D::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
