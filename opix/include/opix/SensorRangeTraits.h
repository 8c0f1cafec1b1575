// Traits of a range component in sensor coordinates: the coordinate system's name, the scales and origin
// of the two axes and the four corners (x0, z0) to (x3, z3) of the field of view.
#pragma once

#include "Traits.h"

namespace opix {

class OPIX_EXPORT SensorRangeTraits : public Traits {
public:
    SensorRangeTraits();
    SensorRangeTraits(const SensorRangeTraits& other);
    ~SensorRangeTraits() override;

    float getX0() const;
    float getX1() const;
    float getX2() const;
    float getX3() const;
    float getZ0() const;
    float getZ1() const;
    float getZ2() const;
    float getZ3() const;
    float getOriginX() const;
    float getOriginZ() const;
    float getScaleX() const;
    float getScaleZ() const;
    void setX0(float value);
    void setX1(float value);
    void setX2(float value);
    void setX3(float value);
    void setZ0(float value);
    void setZ1(float value);
    void setZ2(float value);
    void setZ3(float value);
    void setOriginX(float value);
    void setOriginZ(float value);
    void setScaleX(float value);
    void setScaleZ(float value);

    void setCoordinates(const char* coordinates);
    std::string getCoordinates() const
    {
        StringH text;
        getCoordinatesInternal(text);
        return std::string(text.c_str(), text.length());
    }

    QDomElement toXml() const override;
    Traits* clone() const override;
    QDomDocument toXmlHelper() const;

private:
    struct Fields;

    void getCoordinatesInternal(StringH& text) const;
    void toStringInternal(StringH& text) const override;

    Fields* m_fields;
};

} // namespace opix
