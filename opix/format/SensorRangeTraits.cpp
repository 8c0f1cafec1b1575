// Sensor range traits and their "sensorrangetraits" element.
#include "opix/SensorRangeTraits.h"

#include "FormatXml.h"

namespace opix {

// Numbers start at zero so that a reply lacking some of them gives defined values.
struct SensorRangeTraits::Fields {
    std::string coordinates;
    float scaleX = 0.0f;
    float scaleZ = 0.0f;
    float originX = 0.0f;
    float originZ = 0.0f;
    // Four x/z pairs, written out as "fov x0" to "fov z3".
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f, x2 = 0.0f, z2 = 0.0f, x3 = 0.0f, z3 = 0.0f;
};

// The object owns its Fields. Both constructors allocate them, which is why the accessors below
// dereference m_fields without a check.
SensorRangeTraits::SensorRangeTraits() : Traits("SensorRangeTraits"), m_fields(new Fields) {}

// Copies the Fields themselves, not the pointer; two objects sharing one pointer would both delete
// it.
SensorRangeTraits::SensorRangeTraits(const SensorRangeTraits& other)
    : Traits(other), m_fields(new Fields(*other.m_fields))
{
}

SensorRangeTraits::~SensorRangeTraits()
{
    delete m_fields;
}

float SensorRangeTraits::getX0() const { return m_fields->x0; }
float SensorRangeTraits::getX1() const { return m_fields->x1; }
float SensorRangeTraits::getX2() const { return m_fields->x2; }
float SensorRangeTraits::getX3() const { return m_fields->x3; }
float SensorRangeTraits::getZ0() const { return m_fields->z0; }
float SensorRangeTraits::getZ1() const { return m_fields->z1; }
float SensorRangeTraits::getZ2() const { return m_fields->z2; }
float SensorRangeTraits::getZ3() const { return m_fields->z3; }
float SensorRangeTraits::getOriginX() const { return m_fields->originX; }
float SensorRangeTraits::getOriginZ() const { return m_fields->originZ; }
float SensorRangeTraits::getScaleX() const { return m_fields->scaleX; }
float SensorRangeTraits::getScaleZ() const { return m_fields->scaleZ; }
// The setters store the value as given, with no range check, so a negative corner is kept;
// pixelOffset is what maps such a corner to 0.
void SensorRangeTraits::setX0(float value) { m_fields->x0 = value; }
void SensorRangeTraits::setX1(float value) { m_fields->x1 = value; }
void SensorRangeTraits::setX2(float value) { m_fields->x2 = value; }
void SensorRangeTraits::setX3(float value) { m_fields->x3 = value; }
void SensorRangeTraits::setZ0(float value) { m_fields->z0 = value; }
void SensorRangeTraits::setZ1(float value) { m_fields->z1 = value; }
void SensorRangeTraits::setZ2(float value) { m_fields->z2 = value; }
void SensorRangeTraits::setZ3(float value) { m_fields->z3 = value; }
void SensorRangeTraits::setOriginX(float value) { m_fields->originX = value; }
void SensorRangeTraits::setOriginZ(float value) { m_fields->originZ = value; }
void SensorRangeTraits::setScaleX(float value) { m_fields->scaleX = value; }
void SensorRangeTraits::setScaleZ(float value) { m_fields->scaleZ = value; }

void SensorRangeTraits::setCoordinates(const char* coordinates)
{
    // Null becomes the empty text, because a std::string must not be assigned from a null pointer.
    // The characters are copied, so the caller may free its own afterwards.
    m_fields->coordinates = coordinates != nullptr ? coordinates : "";
}

void SensorRangeTraits::getCoordinatesInternal(StringH& text) const
{
    // The handle must still be empty: init throws StringHandleError on one that already holds
    // text. It receives its own copy, which stays valid after these traits are gone.
    text.init(m_fields->coordinates);
}

// The caller owns the result, which shares no state with this object.
Traits* SensorRangeTraits::clone() const
{
    return new SensorRangeTraits(*this);
}

// Builds a new document from the current values on every call, for both toXml and
// toStringInternal, so a parameter added here reaches the element and the text alike.
QDomDocument SensorRangeTraits::toXmlHelper() const
{
    const Fields& f = *m_fields;
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("sensorrangetraits"));
    // Each name is the lower-case form of one that SensorRangeTraitsParser looks for, such as "fov
    // x0" for "FOV X0". Change both together, or the value is skipped on reading and keeps its
    // starting value. The order is free, since the reader offers each child to all parsers still
    // waiting.
    appendParameter(document, element, "coordinates", qtText(f.coordinates));
    appendParameter(document, element, "fov x0", floatText(f.x0));
    appendParameter(document, element, "fov x1", floatText(f.x1));
    appendParameter(document, element, "fov x2", floatText(f.x2));
    appendParameter(document, element, "fov x3", floatText(f.x3));
    appendParameter(document, element, "fov z0", floatText(f.z0));
    appendParameter(document, element, "fov z1", floatText(f.z1));
    appendParameter(document, element, "fov z2", floatText(f.z2));
    appendParameter(document, element, "fov z3", floatText(f.z3));
    appendParameter(document, element, "origin x", floatText(f.originX));
    appendParameter(document, element, "scale x", floatText(f.scaleX));
    appendParameter(document, element, "origin z", floatText(f.originZ));
    appendParameter(document, element, "scale z", floatText(f.scaleZ));
    // createElement only makes the element; until it is appended the document has no root and
    // would yield neither element nor text.
    document.appendChild(element);
    return document;
}

QDomElement SensorRangeTraits::toXml() const
{
    return freeDocumentElement(toXmlHelper());
}

void SensorRangeTraits::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
