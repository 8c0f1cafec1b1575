// Traits of a 3D range component in world coordinates: the bounds of x, y and z and their unit.
#pragma once

#include "Traits.h"

namespace opix {

class OPIX_EXPORT WorldRangeTraits3D : public Traits {
public:
    WorldRangeTraits3D();
    WorldRangeTraits3D(const WorldRangeTraits3D& other);
    ~WorldRangeTraits3D() override;

    float getLowerBoundX() const;
    float getLowerBoundY() const;
    float getLowerBoundZ() const;
    float getUpperBoundX() const;
    float getUpperBoundY() const;
    float getUpperBoundZ() const;
    void setLowerBoundX(float value);
    void setLowerBoundY(float value);
    void setLowerBoundZ(float value);
    void setUpperBoundX(float value);
    void setUpperBoundY(float value);
    void setUpperBoundZ(float value);

    void setCoordinateUnit(const char* unit);
    // The string is built inline in the caller's code: getCoordinateUnitInternal fills the local
    // handle and the text is copied out before that handle is destroyed, so the result does not
    // depend on the handle or on later changes of the unit.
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

    // Traits deletes assignment, so objects of this class cannot be assigned either and this
    // pointer is not overwritten that way; copies go through the copy constructor or clone.
    Fields* m_fields;
};

} // namespace opix
