#include "XmlElement.h"

#include "ParameterPath.h"
#include "XmlEscape.h"

#include "opix/StringUtils.h"

namespace prmutils {

XmlElement::XmlElement() : m_parent(nullptr) {}

XmlElement::~XmlElement()
{
    for (XmlElement* child : m_children)
        delete child;
}

bool XmlElement::setValue(const std::string& value)
{
    m_value = value;
    return true;
}

void XmlElement::setTag(const std::string& tag) { m_tag = tag; }

std::string XmlElement::getValue() const { return m_value; }

bool XmlElement::getAttribute(const std::string& name, std::string& value) const
{
    auto found = m_attributes.find(name);
    if (found == m_attributes.end()) {
        value.clear();
        return false;
    }
    value = found->second;
    return true;
}

void XmlElement::setAttribute(const std::string& name, const std::string& value)
{
    if (isValidXmlName(name))
        m_attributes[name] = value;
}

void XmlElement::addChild(XmlElement* child)
{
    child->m_parent = this;
    m_children.push_back(child);
}

bool XmlElement::matches(const std::string& tag, const std::string& name, bool ignoreCase) const
{
    auto same = [ignoreCase](const std::string& a, const std::string& b) {
        return ignoreCase ? opix::equalsNoCase(a, b) : a == b;
    };
    if (!same(m_tag, tag))
        return false;
    if (name.empty())
        return true;
    std::string ownName;
    getAttribute("name", ownName);
    return same(ownName, name);
}

XmlElement* XmlElement::findChild(const std::string& tag, const std::string& name) const
{
    for (XmlElement* child : m_children)
        if (child->matches(tag, name, false))
            return child;
    return nullptr;
}

std::string XmlElement::toXml() const
{
    std::string text = "<" + m_tag;
    if (!m_attributes.empty()) {
        text += " ";
        for (const auto& attribute : m_attributes)
            text += attribute.first + "='" + escapeXml(attribute.second) + "' ";
    }
    text += ">" + escapeXml(m_value);
    for (const XmlElement* child : m_children)
        text += "\n" + child->toXml();
    if (!m_children.empty())
        text += "\n";
    text += "</" + m_tag + ">";
    return text;
}

} // namespace prmutils
