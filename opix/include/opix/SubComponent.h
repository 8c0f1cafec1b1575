// One field of a component's row: size bytes holding width values of one value type.
#pragma once

#include "Export.h"
#include "StringH.h"
#include "ValueType.h"

#include <string>

class QDomDocument;
class QDomElement;

namespace opix {

class OPIX_EXPORT SubComponent {
public:
    SubComponent();
    SubComponent(const SubComponent& other);
    SubComponent& operator=(const SubComponent& other);
    ~SubComponent();

    // Size, width and both texts equal (texts compared exactly).
    bool operator==(const SubComponent& other) const;
    bool operator!=(const SubComponent& other) const { return !(*this == other); }

    // Bytes of all this sub-component's values in one row.
    unsigned getSize() const;
    void setSize(unsigned size);
    // Values in one row.
    unsigned getWidth() const;
    void setWidth(unsigned width);

    void setName(const char* name);
    void setValueType(const char* valueType);
    std::string getName() const { return getNameInternal(); }
    std::string getValueType() const { return getValueTypeInternal(); }

    // Computed from the value-type text on every call.
    ValueType getValueTypeEnum() const;

    // The element "subcomponent" in a document of its own / as a free element / as text.
    QDomDocument toXmlHelper() const;
    QDomElement toXml() const;
    std::string toString() const
    {
        StringH text;
        toStringInternal(text);
        return std::string(text.c_str(), text.length());
    }

private:
    struct Fields;

    const char* getNameInternal() const;
    const char* getValueTypeInternal() const;
    void toStringInternal(StringH& text) const;

    Fields* m_fields;
};

} // namespace opix
