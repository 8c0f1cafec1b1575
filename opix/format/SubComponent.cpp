// One field of a component's row and its "subcomponent" element.
#include "opix/SubComponent.h"

#include "FormatXml.h"

namespace opix {

// Reached through a pointer, so the two std::string members are created and destroyed by the code
// here; a new object starts with zero size and width and empty texts.
struct SubComponent::Fields {
    uint32_t size = 0;
    uint32_t width = 0;
    std::string valueType;
    std::string name;
};

SubComponent::SubComponent() : m_fields(new Fields) {}

// Gives the copy its own Fields, since the destructor deletes them and a shared pointer would be
// freed twice.
SubComponent::SubComponent(const SubComponent& other) : m_fields(new Fields(*other.m_fields)) {}

// Copies the values and leaves both pointers alone, so self-assignment does no harm.
SubComponent& SubComponent::operator=(const SubComponent& other)
{
    *m_fields = *other.m_fields;
    return *this;
}

SubComponent::~SubComponent()
{
    delete m_fields;
}

// Texts are compared exactly: "BYTE" and "byte" count as different here, although
// getValueTypeEnum() maps both to BYTE.
bool SubComponent::operator==(const SubComponent& other) const
{
    return m_fields->size == other.m_fields->size && m_fields->width == other.m_fields->width &&
           m_fields->valueType == other.m_fields->valueType && m_fields->name == other.m_fields->name;
}

unsigned SubComponent::getSize() const { return m_fields->size; }
void SubComponent::setSize(unsigned size) { m_fields->size = size; }
unsigned SubComponent::getWidth() const { return m_fields->width; }
void SubComponent::setWidth(unsigned width) { m_fields->width = width; }

// A null name becomes the empty text, because assigning a null pointer to std::string is
// undefined.
void SubComponent::setName(const char* name) { m_fields->name = name != nullptr ? name : ""; }
void SubComponent::setValueType(const char* valueType) { m_fields->valueType = valueType != nullptr ? valueType : ""; }
// The pointer leads into the stored string and is good until the name is set again or this object
// is assigned to or destroyed.
const char* SubComponent::getNameInternal() const { return m_fields->name.c_str(); }
const char* SubComponent::getValueTypeInternal() const { return m_fields->valueType.c_str(); }

// Worked out from the text at each call, so it follows setValueType(); a text outside the known
// names gives UNKNOWN.
ValueType SubComponent::getValueTypeEnum() const
{
    return stringToValueType(m_fields->valueType.c_str());
}

QDomDocument SubComponent::toXmlHelper() const
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("subcomponent"));
    element.setAttribute(QStringLiteral("name"), qtText(m_fields->name));
    element.setAttribute(QStringLiteral("valuetype"), qtText(m_fields->valueType));
    appendParameter(document, element, "size", unsignedText(m_fields->size));
    appendParameter(document, element, "width", unsignedText(m_fields->width));
    document.appendChild(element);
    return document;
}

QDomElement SubComponent::toXml() const
{
    return freeDocumentElement(toXmlHelper());
}

void SubComponent::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
