// A component: rows of sub-components, its traits, its sizes and offsets and its "component" element.
#include "opix/Component.h"

#include "FormatXml.h"
#include "SizeArithmetic.h"
#include "opix/StringUtils.h"
#include "opix/SubComponent.h"
#include "opix/Traits.h"

#include <vector>

namespace opix {

// The component owns traits and the sub-components and deletes them. No entry of subComponents is
// null, since adding and replacing both refuse null. The size is a stored sum that calculateSize
// must renew after each change of the list.
struct Component::Fields {
    std::string name;
    std::string valueType;
    Traits* traits = nullptr;
    std::vector<SubComponent*> subComponents;
    uint32_t size = 0; // bytes of one row
    uint32_t height = 1;
};

Component::Component() : m_fields(new Fields) {}

Component::Component(Traits* traits) : m_fields(new Fields)
{
    m_fields->traits = traits;
}

// The traits are cloned in both modes, so the copies never share them. Without deep the
// sub-components are left out and the new component starts with an empty row.
Component::Component(const Component& other, bool deep) : m_fields(new Fields)
{
    m_fields->name = other.m_fields->name;
    m_fields->valueType = other.m_fields->valueType;
    m_fields->height = other.m_fields->height;
    if (other.m_fields->traits != nullptr) {
        m_fields->traits = other.m_fields->traits->clone();
    }
    if (deep) {
        for (const SubComponent* subComponent : other.m_fields->subComponents) {
            m_fields->subComponents.push_back(new SubComponent(*subComponent));
        }
    }
    // Computed afresh instead of copied, because a copy without sub-components has row size 0
    // whatever the other one has.
    calculateSize();
}

Component::~Component()
{
    for (SubComponent* subComponent : m_fields->subComponents) {
        delete subComponent;
    }
    delete m_fields->traits;
    delete m_fields;
}

// Compares the plain fields first, then the traits by their text form, then the sub-components
// pair by pair; the same sub-components in a different order are not equal.
bool Component::operator==(const Component& other) const
{
    const Fields& a = *m_fields;
    const Fields& b = *other.m_fields;
    if (a.name != b.name || a.valueType != b.valueType || a.size != b.size || a.height != b.height) {
        return false;
    }
    // Exactly one side having traits means unequal; after this test, checking a.traits for null
    // covers both sides.
    if ((a.traits == nullptr) != (b.traits == nullptr)) {
        return false;
    }
    if (a.traits != nullptr && a.traits->toString() != b.traits->toString()) {
        return false;
    }
    if (a.subComponents.size() != b.subComponents.size()) {
        return false;
    }
    for (size_t i = 0; i < a.subComponents.size(); ++i) {
        if (!(*a.subComponents[i] == *b.subComponents[i])) {
            return false;
        }
    }
    return true;
}

// Takes ownership of the sub-component and ignores null. A pointer must not be added twice, as the
// destructor deletes each entry.
void Component::addSubComponent(SubComponent* subComponent)
{
    if (subComponent == nullptr) {
        return;
    }
    m_fields->subComponents.push_back(subComponent);
    calculateSize();
}

// On success the old sub-component is deleted and the replacement, now owned here, takes its
// position, so the order of the row is kept. On false the replacement still belongs to the caller.
bool Component::replaceSubComponent(const SubComponent* old, SubComponent* replacement)
{
    if (replacement == nullptr) {
        return false;
    }
    for (SubComponent*& entry : m_fields->subComponents) {
        if (entry == old) {
            // Replacing an entry by itself counts as success but must not delete it, or the list
            // would keep a dangling pointer.
            if (replacement != old) {
                delete entry;
                entry = replacement;
                calculateSize();
            }
            return true;
        }
    }
    return false;
}

unsigned Component::numSubComponents() const
{
    return static_cast<unsigned>(m_fields->subComponents.size());
}

const SubComponent* Component::getSubComponent(unsigned index) const
{
    return index < m_fields->subComponents.size() ? m_fields->subComponents[index] : nullptr;
}

const SubComponent* Component::getNamedSubComponent(const char* name) const
{
    // A null name is searched as an empty one, and so finds the first sub-component without a
    // name.
    const std::string wanted = name != nullptr ? name : "";
    for (const SubComponent* subComponent : m_fields->subComponents) {
        if (equalsNoCase(subComponent->getName(), wanted)) {
            return subComponent;
        }
    }
    return nullptr;
}

// The offset within a row is the sum of the sizes before the index: with sizes 4, 8 and 2, index 2
// starts at 12. An index past the end gives -1, including index 3 in this example.
int32_t Component::getSubComponentOffset(unsigned index) const
{
    if (index >= m_fields->subComponents.size()) {
        return -1;
    }
    // Summed in 64 bits so that offsetOrInvalid judges the full value and not one that has wrapped
    // around.
    uint64_t offset = 0;
    for (unsigned i = 0; i < index; ++i) {
        offset += m_fields->subComponents[i]->getSize();
    }
    return offsetOrInvalid(offset);
}

// Adds up sizes while searching, so the first match stops at its own offset; a name that is not
// found gives -1.
int32_t Component::getSubComponentOffset(const char* name) const
{
    const std::string wanted = name != nullptr ? name : "";
    uint64_t offset = 0;
    for (const SubComponent* subComponent : m_fields->subComponents) {
        if (equalsNoCase(subComponent->getName(), wanted)) {
            return offsetOrInvalid(offset);
        }
        offset += subComponent->getSize();
    }
    return -1;
}

unsigned Component::getHeight() const { return m_fields->height; }
void Component::setHeight(unsigned height) { m_fields->height = height; }

unsigned Component::getSize() const
{
    // The cast comes before the multiplication: 70000 rows of 70000 bytes are 4900000000, which
    // would wrap in 32 bits before saturatedU32 could see it.
    return saturatedU32(static_cast<uint64_t>(m_fields->height) * m_fields->size);
}

// Bytes of a single row, whereas getSize covers all rows: sub-components of 4 and 8 bytes with
// height 3 give 12 here and 36 there.
unsigned Component::rowSize() const
{
    return m_fields->size;
}

// Reads the sizes at the time of the call. A sub-component resized after it was added does not
// change the stored sum, so its size should be set first, as the line reader does.
void Component::calculateSize()
{
    uint64_t size = 0;
    for (const SubComponent* subComponent : m_fields->subComponents) {
        size += subComponent->getSize();
    }
    m_fields->size = saturatedU32(size);
}

const Traits* Component::getTraits() const
{
    return m_fields->traits;
}

// Takes ownership and deletes the previous traits; null removes them. Passing the current pointer
// changes nothing, because deleting it first would leave the component with freed traits.
void Component::setTraits(Traits* traits)
{
    if (traits == m_fields->traits) {
        return;
    }
    delete m_fields->traits;
    m_fields->traits = traits;
}

void Component::setName(const char* name) { m_fields->name = name != nullptr ? name : ""; }
void Component::setValueType(const char* valueType) { m_fields->valueType = valueType != nullptr ? valueType : ""; }
const char* Component::getNameInternal() const { return m_fields->name.c_str(); }
const char* Component::getValueTypeInternal() const { return m_fields->valueType.c_str(); }

// Builds the document that both the element and the text form are made from. The size written is
// that of one row, not the total of getSize, and the sub-components follow in list order, on which
// their offsets depend.
QDomDocument Component::toXmlHelper() const
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("component"));
    element.setAttribute(QStringLiteral("name"), qtText(m_fields->name));
    element.setAttribute(QStringLiteral("valuetype"), qtText(m_fields->valueType));
    // The reader takes every child that is neither "height" nor a sub-component for traits, so both
    // parameters must come before the traits element or they would clear the traits again.
    appendParameter(document, element, "size", unsignedText(m_fields->size));
    appendParameter(document, element, "height", unsignedText(m_fields->height));
    if (m_fields->traits != nullptr) {
        // Nodes belong to the document that created them, so traits and sub-components are
        // imported as deep copies before they are appended.
        element.appendChild(document.importNode(m_fields->traits->toXml(), true));
    }
    for (const SubComponent* subComponent : m_fields->subComponents) {
        element.appendChild(document.importNode(subComponent->toXml(), true));
    }
    document.appendChild(element);
    return document;
}

QDomElement Component::toXml() const
{
    return freeDocumentElement(toXmlHelper());
}

void Component::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
