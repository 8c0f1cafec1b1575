// One part of a scan: height rows, each row made of the component's sub-components in order, optionally
// described by traits. A component owns its sub-components and its traits.
#pragma once

#include "Export.h"
#include "StringH.h"

#include <cstdint>
#include <string>

class QDomDocument;
class QDomElement;

namespace opix {

class SubComponent;
class Traits;

class OPIX_EXPORT Component {
public:
    Component();
    // Takes ownership of traits (may be null).
    explicit Component(Traits* traits);
    // Copies name, value type, height and traits; the sub-components only when deep.
    Component(const Component& other, bool deep = true);
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    // Texts (exactly), row size, height, traits (by their text form) and sub-components pairwise.
    bool operator==(const Component& other) const;
    bool operator!=(const Component& other) const { return !(*this == other); }

    // Takes ownership; recomputes the row size.
    void addSubComponent(SubComponent* subComponent);
    // Puts replacement in the place of exactly the object old (identity) and deletes old; false, with
    // nothing changed or deleted, when old is not one of this component's sub-components.
    bool replaceSubComponent(const SubComponent* old, SubComponent* replacement);

    unsigned numSubComponents() const;
    // Null when index is not below the count / no name matches (names compared ignoring case, first wins).
    const SubComponent* getSubComponent(unsigned index) const;
    const SubComponent* getNamedSubComponent(const char* name) const;
    // Byte offset inside a row; -1 when the index or name is unknown.
    int32_t getSubComponentOffset(unsigned index) const;
    int32_t getSubComponentOffset(const char* name) const;

    unsigned getHeight() const;
    void setHeight(unsigned height);
    // Bytes of the whole component: height x row size.
    unsigned getSize() const;

    // Null when the component has none.
    const Traits* getTraits() const;
    // Takes ownership and deletes the previous traits.
    void setTraits(Traits* traits);

    void setName(const char* name);
    void setValueType(const char* valueType);
    std::string getName() const { return getNameInternal(); }
    std::string getValueType() const { return getValueTypeInternal(); }

    QDomDocument toXmlHelper() const;
    QDomElement toXml() const;
    std::string toString() const
    {
        StringH text;
        toStringInternal(text);
        return std::string(text.c_str(), text.length());
    }

protected:
    // Recomputes the row size from the sub-components.
    void calculateSize();
    const char* getNameInternal() const;
    const char* getValueTypeInternal() const;
    void toStringInternal(StringH& text) const;

private:
    struct Fields;
    friend class DataFormat;

    // Row size as stored, for the format's sums.
    unsigned rowSize() const;

    Fields* m_fields;
};

} // namespace opix
