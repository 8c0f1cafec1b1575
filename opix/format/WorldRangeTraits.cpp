// World range traits and their "worldrangetraits" element.
#include "opix/WorldRangeTraits.h"

#include "FormatXml.h"

namespace opix {

// Bounds start at 0 and the unit empty; WorldRangeTraitsParser takes these as the values for
// parameters an element lacks.
struct WorldRangeTraits::Fields {
    std::string coordinateUnit;
    float lowerBoundX = 0.0f;
    float lowerBoundR = 0.0f;
    float upperBoundX = 0.0f;
    float upperBoundR = 0.0f;
};

// TraitsParser::accept() compares this type name with the element's tag, so it must stay equal,
// apart from case, to the tag written in toXmlHelper().
WorldRangeTraits::WorldRangeTraits() : Traits("WorldRangeTraits"), m_fields(new Fields) {}

// The base copies the type name, and the bounds and unit go into a new Fields, so later changes to
// one object do not reach the other.
WorldRangeTraits::WorldRangeTraits(const WorldRangeTraits& other)
    : Traits(other), m_fields(new Fields(*other.m_fields))
{
}

WorldRangeTraits::~WorldRangeTraits()
{
    delete m_fields;
}

float WorldRangeTraits::getLowerBoundX() const { return m_fields->lowerBoundX; }
float WorldRangeTraits::getLowerBoundR() const { return m_fields->lowerBoundR; }
float WorldRangeTraits::getUpperBoundX() const { return m_fields->upperBoundX; }
float WorldRangeTraits::getUpperBoundR() const { return m_fields->upperBoundR; }
void WorldRangeTraits::setLowerBoundX(float value) { m_fields->lowerBoundX = value; }
void WorldRangeTraits::setLowerBoundR(float value) { m_fields->lowerBoundR = value; }
void WorldRangeTraits::setUpperBoundX(float value) { m_fields->upperBoundX = value; }
void WorldRangeTraits::setUpperBoundR(float value) { m_fields->upperBoundR = value; }

// Null clears the unit; the text is otherwise stored as given, without a check against known
// units.
void WorldRangeTraits::setCoordinateUnit(const char* unit)
{
    m_fields->coordinateUnit = unit != nullptr ? unit : "";
}

void WorldRangeTraits::getCoordinateUnitInternal(StringH& text) const
{
    text.init(m_fields->coordinateUnit);
}

// Copies the full object behind a Traits pointer; the caller has to delete the result.
Traits* WorldRangeTraits::clone() const
{
    return new WorldRangeTraits(*this);
}

QDomDocument WorldRangeTraits::toXmlHelper() const
{
    const Fields& f = *m_fields;
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("worldrangetraits"));
    // These parameter names are the ones WorldRangeTraitsParser looks for; renaming one on this
    // side alone would make the value fall back to its default when read again.
    appendParameter(document, element, "lower bound x", floatText(f.lowerBoundX));
    appendParameter(document, element, "lower bound r", floatText(f.lowerBoundR));
    appendParameter(document, element, "upper bound x", floatText(f.upperBoundX));
    appendParameter(document, element, "upper bound r", floatText(f.upperBoundR));
    appendParameter(document, element, "coordinate unit", qtText(f.coordinateUnit));
    document.appendChild(element);
    return document;
}

QDomElement WorldRangeTraits::toXml() const
{
    // Works on a document built for this call, so changing the returned element does not alter the
    // traits.
    return freeDocumentElement(toXmlHelper());
}

void WorldRangeTraits::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
