// Traits of an image component: its width and height in pixels and its offsets on the sensor.
#pragma once

#include "Traits.h"

#include <cstdint>

namespace opix {

class OPIX_EXPORT ImageTraits : public Traits {
public:
    ImageTraits();
    ImageTraits(const ImageTraits& other);
    ~ImageTraits() override;

    uint32_t getSizeX() const;
    uint32_t getSizeY() const;
    uint32_t getOffsetX() const;
    uint32_t getOffsetY() const;
    void setSizeX(uint32_t value);
    void setSizeY(uint32_t value);
    void setOffsetX(uint32_t value);
    void setOffsetY(uint32_t value);

    QDomElement toXml() const override;
    Traits* clone() const override;
    QDomDocument toXmlHelper() const;

private:
    struct Fields;

    void toStringInternal(StringH& text) const override;

    Fields* m_fields;
};

} // namespace opix
