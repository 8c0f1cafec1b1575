// Traits of a range component in world coordinates: the bounds of the measured x and r (range) values and
// their unit.
#pragma once

#include "Traits.h"

namespace opix {

class OPIX_EXPORT WorldRangeTraits : public Traits {
public:
    WorldRangeTraits();
    WorldRangeTraits(const WorldRangeTraits& other);
    ~WorldRangeTraits() override;

    float getLowerBoundX() const;
    float getLowerBoundR() const;
    float getUpperBoundX() const;
    float getUpperBoundR() const;
    void setLowerBoundX(float value);
    void setLowerBoundR(float value);
    void setUpperBoundX(float value);
    void setUpperBoundR(float value);

    void setCoordinateUnit(const char* unit);
    std::string getCoordinateUnit() const
    {
        StringH text;
        getCoordinateUnitInternal(text);
        return std::string(text.c_str(), text.length());
    }

    QDomElement toXml() const override;
    Traits* clone() const override;
    QDomDocument toXmlHelper() const;

private:
    struct Fields;

    void getCoordinateUnitInternal(StringH& text) const;
    void toStringInternal(StringH& text) const override;

    Fields* m_fields;
};

} // namespace opix
