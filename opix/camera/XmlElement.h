// An element of the in-memory parameter tree: tag, attributes ordered by name, a value and owned children.
// Written back as text without indentation; values and attribute values are escaped.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace prmutils {

class XmlElement {
public:
    XmlElement();
    // Deletes every child and so the whole subtree; virtual because children are parameters too.
    virtual ~XmlElement();

    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // Stores the text; true.
    virtual bool setValue(const std::string& value);
    void setTag(const std::string& tag);
    const std::string& getTag() const { return m_tag; }
    std::string getValue() const;
    bool getAttribute(const std::string& name, std::string& value) const;
    // Ignored without notice when the name is not a valid XML name.
    void setAttribute(const std::string& name, const std::string& value);
    // The tree takes the element over.
    void addChild(XmlElement* child);
    // The tag, and when name is not empty the "name" attribute too (a missing one counts as empty).
    bool matches(const std::string& tag, const std::string& name, bool ignoreCase) const;
    // The first child that matches exactly, or null.
    XmlElement* findChild(const std::string& tag, const std::string& name) const;
    const std::vector<XmlElement*>& children() const { return m_children; }
    XmlElement* parent() const { return m_parent; }
    std::string toXml() const;

private:
    std::map<std::string, std::string> m_attributes;
    std::string m_tag;
    std::string m_value;
    std::vector<XmlElement*> m_children;
    XmlElement* m_parent;
};

} // namespace prmutils
