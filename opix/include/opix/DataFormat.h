// The byte layout of one scan (a laser profile) or one image: an ordered list of components. Built from
// data-format XML (the camera's format replies or the library's own format) or by hand, then only read.
// Offsets are those of one scan with all components and sub-components lying together in order.
#pragma once

#include "Export.h"
#include "StringH.h"

#include <cstdint>
#include <string>

class QDomDocument;
class QDomElement;

namespace opix {

class Component;
class ComponentParser;

class OPIX_EXPORT DataFormat {
public:
    // Fixed underlying types: a caller may store any other value, which the library then treats as unknown.
    enum ConfigurationType : int32_t { RANGE = 0, IMAGE = 1 };
    enum Layout : int32_t { SCAN = 0, SUBCOMPONENT = 1 };

    DataFormat();
    // Reads the text with init; a text that init rejects leaves an empty format.
    explicit DataFormat(const char* xml);
    // The components are copied only when deep.
    DataFormat(const DataFormat& other, bool deep = true);
    // Always deep.
    DataFormat& operator=(const DataFormat& other);
    ~DataFormat();

    // Data size, texts (exactly), configuration type, layout and components pairwise.
    bool operator==(const DataFormat& other) const;
    bool operator!=(const DataFormat& other) const { return !(*this == other); }

    // 0 ok, 1 not well-formed XML, 2 no parser for the document, 3 a component was rejected; on 1 to 3 the
    // format is empty. A parameter that does not convert throws ParameterConversionError, leaving what was
    // read before it.
    int init(const char* xml);

    // Takes ownership; recomputes the data size.
    void addComponent(Component* component);
    void calculateSize();
    // Bytes of one scan; -1 for a format too large to address (over 2 GiB per scan).
    int32_t dataSize() const;

    unsigned numComponents() const;
    // Null when index is not below the count / no name matches (names compared ignoring case, first wins).
    const Component* getComponent(unsigned index) const;
    const Component* getNamedComponent(const char* name) const;
    // Byte offsets inside one scan; -1 when a name or index is unknown.
    int32_t getComponentOffset(unsigned index) const;
    int32_t getComponentOffset(const char* name) const;
    int32_t getSubComponentOffset(unsigned componentIndex, unsigned subComponentIndex) const;
    int32_t getSubComponentOffset(const char* componentName, const char* subComponentName) const;

    ConfigurationType getConfigType() const;
    void setConfigType(ConfigurationType type);
    Layout getLayout() const;
    void setLayout(Layout layout);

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

private:
    struct Fields;

    const char* getNameInternal() const;
    const char* getValueTypeInternal() const;
    void toStringInternal(StringH& text) const;
    static ComponentParser* getComponentParser(const char* rootTag, const char* valueType, const char* name,
                                               const char* version);
    void assign(const DataFormat& other, bool deep);
    void deleteComponents();

    Fields* m_fields;
};

} // namespace opix
