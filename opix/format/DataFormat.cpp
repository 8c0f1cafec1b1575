// The data format: its components, sizes, offsets, copies, its reading from XML (init) and its
// "opix_data_format" element.
#include "opix/DataFormat.h"

#include "ComponentParser.h"
#include "ComponentParserRegistry.h"
#include "FormatXml.h"
#include "SizeArithmetic.h"
#include "opix/Component.h"
#include "opix/ParameterConversionError.h"
#include "opix/StringUtils.h"

#include <QDomDocument>

#include <vector>

namespace opix {

// Owned through a raw pointer, and the components in it are raw pointers too: deleting Fields does
// not delete them, so deleteComponents has to run before a Fields goes away.
struct DataFormat::Fields {
    std::vector<Component*> components;
    // Derived from the components by calculateSize; it must be refreshed whenever the list
    // changes.
    int32_t dataSize = 0;
    std::string valueType;
    std::string name;
    ConfigurationType configType = RANGE;
    Layout layout = SCAN;
};

DataFormat::DataFormat() : m_fields(new Fields) {}

// The result code of init is not passed on: text that cannot be read leaves an empty format, and
// just the exceptions of init reach the caller.
DataFormat::DataFormat(const char* xml) : m_fields(new Fields)
{
    try {
        init(xml);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the components
        // read so far and the fields are freed here.
        deleteComponents();
        delete m_fields;
        throw;
    }
}

// A shallow copy takes the name, value type, configuration type and layout but no components; it
// does not share them with the other format.
DataFormat::DataFormat(const DataFormat& other, bool deep) : m_fields(new Fields)
{
    assign(other, deep);
}

DataFormat& DataFormat::operator=(const DataFormat& other)
{
    // assign deletes this format's components before it reads the other's, so assigning a format
    // to itself has to be stopped here.
    if (this != &other) {
        assign(other, true);
    }
    return *this;
}

DataFormat::~DataFormat()
{
    deleteComponents();
    delete m_fields;
}

// Replaces the contents by copies of the other format's; component pointers and name texts
// obtained from this format earlier are no longer valid afterwards.
void DataFormat::assign(const DataFormat& other, bool deep)
{
    deleteComponents();
    Fields* fresh = new Fields;
    fresh->name = other.m_fields->name;
    fresh->valueType = other.m_fields->valueType;
    fresh->configType = other.m_fields->configType;
    fresh->layout = other.m_fields->layout;
    if (deep) {
        for (const Component* component : other.m_fields->components) {
            fresh->components.push_back(new Component(*component, true));
        }
    }
    delete m_fields;
    m_fields = fresh;
    // The size is not taken over but computed from the new list, because a shallow copy has no
    // components to account for.
    calculateSize();
}

void DataFormat::deleteComponents()
{
    for (Component* component : m_fields->components) {
        delete component;
    }
    // Emptying the list keeps a second call, such as the destructor's after an init, from deleting
    // the same components again.
    m_fields->components.clear();
}

// Components are compared position by position, so two formats with the same components in another
// order are unequal.
bool DataFormat::operator==(const DataFormat& other) const
{
    const Fields& a = *m_fields;
    const Fields& b = *other.m_fields;
    if (a.dataSize != b.dataSize || a.valueType != b.valueType || a.name != b.name ||
        a.configType != b.configType || a.layout != b.layout || a.components.size() != b.components.size()) {
        return false;
    }
    for (size_t i = 0; i < a.components.size(); ++i) {
        // The sizes of both lists were found equal above, so one index serves both.
        if (!(*a.components[i] == *b.components[i])) {
            return false;
        }
    }
    return true;
}

// Takes ownership: the component is deleted with the format. Null is ignored, and the data size is
// brought up to date at once.
void DataFormat::addComponent(Component* component)
{
    if (component == nullptr) {
        return;
    }
    m_fields->components.push_back(component);
    calculateSize();
}

// Adds height times row size over the components. For heights 2 and 1 with row sizes 100 and 50
// the sum is 250 bytes.
void DataFormat::calculateSize()
{
    uint64_t size = 0;
    for (const Component* component : m_fields->components) {
        // The cast makes the product 64 bits wide: 70000 rows of 70000 bytes are 4900000000, which
        // 32 bits cannot hold.
        size += static_cast<uint64_t>(component->getHeight()) * component->rowSize();
    }
    m_fields->dataSize = offsetOrInvalid(size);
}

int32_t DataFormat::dataSize() const
{
    return m_fields->dataSize;
}

unsigned DataFormat::numComponents() const
{
    return static_cast<unsigned>(m_fields->components.size());
}

// The component stays the format's own; an index past the end gives null.
const Component* DataFormat::getComponent(unsigned index) const
{
    return index < m_fields->components.size() ? m_fields->components[index] : nullptr;
}

// The first match in list order wins when names repeat. A null name is looked up as an empty one.
const Component* DataFormat::getNamedComponent(const char* name) const
{
    const std::string wanted = name != nullptr ? name : "";
    for (const Component* component : m_fields->components) {
        if (equalsNoCase(component->getName(), wanted)) {
            return component;
        }
    }
    return nullptr;
}

// The offset is the total size of the components before the index. With sizes 200 and 50, index 0
// gives 0, index 1 gives 200, and index 2 gives -1 because no such component exists.
int32_t DataFormat::getComponentOffset(unsigned index) const
{
    if (index >= m_fields->components.size()) {
        return -1;
    }
    uint64_t offset = 0;
    for (unsigned i = 0; i < index; ++i) {
        const Component* component = m_fields->components[i];
        offset += static_cast<uint64_t>(component->getHeight()) * component->rowSize();
    }
    return offsetOrInvalid(offset);
}

// Finds the component and adds up the ones before it in the same pass, with the same name rule as
// getNamedComponent, so both settle on the same component.
int32_t DataFormat::getComponentOffset(const char* name) const
{
    const std::string wanted = name != nullptr ? name : "";
    uint64_t offset = 0;
    for (const Component* component : m_fields->components) {
        if (equalsNoCase(component->getName(), wanted)) {
            return offsetOrInvalid(offset);
        }
        offset += static_cast<uint64_t>(component->getHeight()) * component->rowSize();
    }
    return -1;
}

namespace {

// Either part being -1 makes the whole -1; otherwise a component at 200 and a sub-component at 16
// within it give 216.
int32_t sumOfOffsets(int32_t componentOffset, int32_t subComponentOffset)
{
    if (componentOffset < 0 || subComponentOffset < 0) {
        return -1;
    }
    // The sum is made in 64 bits, since two valid 32-bit offsets can together exceed the signed
    // range.
    return offsetOrInvalid(static_cast<uint64_t>(componentOffset) + static_cast<uint64_t>(subComponentOffset));
}

} // namespace

int32_t DataFormat::getSubComponentOffset(unsigned componentIndex, unsigned subComponentIndex) const
{
    const int32_t componentOffset = getComponentOffset(componentIndex);
    if (componentOffset < 0) {
        return -1;
    }
    // A non-negative component offset proves that the index is valid, so getComponent cannot
    // return null here.
    return sumOfOffsets(componentOffset, getComponent(componentIndex)->getSubComponentOffset(subComponentIndex));
}

int32_t DataFormat::getSubComponentOffset(const char* componentName, const char* subComponentName) const
{
    const int32_t componentOffset = getComponentOffset(componentName);
    if (componentOffset < 0) {
        return -1;
    }
    // The offset search has already found this name, so the second look-up finds the same
    // component.
    return sumOfOffsets(componentOffset, getNamedComponent(componentName)->getSubComponentOffset(subComponentName));
}

DataFormat::ConfigurationType DataFormat::getConfigType() const { return m_fields->configType; }
void DataFormat::setConfigType(ConfigurationType type) { m_fields->configType = type; }
DataFormat::Layout DataFormat::getLayout() const { return m_fields->layout; }
void DataFormat::setLayout(Layout layout) { m_fields->layout = layout; }

// Null is stored as an empty text, since a std::string must not be built from a null pointer.
void DataFormat::setName(const char* name) { m_fields->name = name != nullptr ? name : ""; }
void DataFormat::setValueType(const char* valueType) { m_fields->valueType = valueType != nullptr ? valueType : ""; }
// The pointer leads into the stored string; a later setName, assignment or init can invalidate it.
const char* DataFormat::getNameInternal() const { return m_fields->name.c_str(); }
const char* DataFormat::getValueTypeInternal() const { return m_fields->valueType.c_str(); }

// All four texts are normalised before the search, so case and surrounding blanks do not matter;
// the parser remains the registry's and must not be deleted.
ComponentParser* DataFormat::getComponentParser(const char* rootTag, const char* valueType, const char* name,
                                                const char* version)
{
    return ComponentParserRegistry::instance()->find(simplifiedUpper(rootTag), simplifiedUpper(valueType),
                                                     simplifiedUpper(name), simplifiedUpper(version));
}

namespace {

// Tag and attribute are compared without regard to case but are not trimmed, so "Layout" matches
// "layout" and " layout" does not. A missing name attribute reads as empty and does not match.
bool isParameterElement(const QDomNode& node, const char* name)
{
    if (!node.isElement()) {
        return false;
    }
    const QDomElement element = node.toElement();
    return element.tagName().toUpper() == QLatin1String("PARAMETER") &&
           element.attribute(QStringLiteral("name")).toUpper() == QString::fromLatin1(name).toUpper();
}

// The version parameter's node among the root's children (null when there is none).
QDomNode findVersionParameter(const QDomElement& root)
{
    // Only direct children are looked at, and the first match counts.
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (isParameterElement(child, "version")) {
            return child;
        }
    }
    return QDomNode();
}

// The layout is only looked for after the version parameter; a layout text of another value is passed over.
DataFormat::Layout readLayout(const QDomNode& versionParameter)
{
    // Without a version the layout is not read at all, so such a document is SCAN even if it names
    // SUBCOMPONENT.
    if (versionParameter.isNull()) {
        return DataFormat::SCAN;
    }
    for (QDomNode child = versionParameter.nextSibling(); !child.isNull(); child = child.nextSibling()) {
        if (!isParameterElement(child, "layout")) {
            continue;
        }
        const std::string layout = simplifiedUpper(child.toElement().text());
        if (layout == "SUBCOMPONENT") {
            return DataFormat::SUBCOMPONENT;
        }
        if (layout == "SCAN") {
            return DataFormat::SCAN;
        }
    }
    return DataFormat::SCAN;
}

} // namespace

// Returns 0 on success, 1 for unreadable XML, 2 when no parser accepts the format and 3 when a
// component cannot be parsed. After each non-zero result the format is empty; the old contents are
// gone in every case.
int DataFormat::init(const char* xml)
{
    deleteComponents();
    delete m_fields;
    m_fields = new Fields;

    QDomDocument document;
    // The text is taken as UTF-8, which every format text of the library and the camera is; handing Qt a
    // QString also spares it the encoding detection, whose codec look-up is shared between threads.
    if (xml == nullptr || !document.setContent(QString::fromUtf8(xml), false)) {
        return 1;
    }
    const QDomElement root = document.documentElement();
    const std::string rootTag = root.tagName().toUpper().toStdString();
    if (root.hasAttribute(QStringLiteral("name"))) {
        m_fields->name = simplifiedUpper(root.attribute(QStringLiteral("name")));
    }
    if (root.hasAttribute(QStringLiteral("valuetype"))) {
        m_fields->valueType = simplifiedUpper(root.attribute(QStringLiteral("valuetype")));
    }
    // Any value type other than IMAGE, a missing one included, makes a range format.
    m_fields->configType = m_fields->valueType == "IMAGE" ? IMAGE : RANGE;
    const QDomNode versionParameter = findVersionParameter(root);
    const std::string version = versionParameter.isNull() ? std::string() : parameterText(versionParameter);
    m_fields->layout = readLayout(versionParameter);

    // Tag, value type, name and version together choose the parser, which is why the whole header
    // is read before the first component.
    const ComponentParser* parser = getComponentParser(rootTag.c_str(), m_fields->valueType.c_str(),
                                                       m_fields->name.c_str(), version.c_str());
    if (parser == nullptr) {
        *this = DataFormat();
        return 2;
    }
    // ParameterConversionError is itself a std::exception, so its handler has to stand before the
    // general one, which would otherwise swallow it.
    try {
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // Parameters, texts and comments among the children are passed over; just component
            // elements reach the parser.
            if (!child.isElement() || child.toElement().tagName().toUpper() != QLatin1String("COMPONENT")) {
                continue;
            }
            Component* component = parser->parse(child);
            if (component == nullptr) {
                *this = DataFormat();
                return 3;
            }
            // From here the format owns the component, so a later failure frees it along with the
            // others.
            addComponent(component);
        }
    } catch (const ParameterConversionError&) {
        // The caller learns which value is wrong; what was read before it stays.
        calculateSize();
        throw;
    } catch (const std::exception&) {
        *this = DataFormat();
        return 3;
    }
    calculateSize();
    return 0;
}

// Writes the header parameters first and the components after them in list order, which is also
// the order their offsets follow.
QDomDocument DataFormat::toXmlHelper() const
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("opix_data_format"));
    root.setAttribute(QStringLiteral("name"), qtText(m_fields->name));
    root.setAttribute(QStringLiteral("valuetype"), qtText(m_fields->valueType));
    // An oversized format has data size -1; it writes 0 rather than a negative unsigned value.
    appendParameter(document, root, "size", unsignedText(m_fields->dataSize > 0 ? m_fields->dataSize : 0));
    // The reader looks for the layout only after the version.
    appendParameter(document, root, "version", QStringLiteral("1"));
    // A layout other than these two writes no parameter, and the reader then falls back to SCAN.
    if (m_fields->layout == SCAN) {
        appendParameter(document, root, "layout", QStringLiteral("SCAN"));
    } else if (m_fields->layout == SUBCOMPONENT) {
        appendParameter(document, root, "layout", QStringLiteral("SUBCOMPONENT"));
    }
    for (const Component* component : m_fields->components) {
        // Each component's element belongs to another document, so a deep copy is imported into
        // this one before it is appended.
        root.appendChild(document.importNode(component->toXml(), true));
    }
    document.appendChild(root);
    return document;
}

QDomElement DataFormat::toXml() const
{
    // The document built here ends with this statement, so its element is copied out before it is
    // returned.
    return freeDocumentElement(toXmlHelper());
}

void DataFormat::toStringInternal(StringH& text) const
{
    storeDocumentText(toXmlHelper(), text);
}

} // namespace opix
