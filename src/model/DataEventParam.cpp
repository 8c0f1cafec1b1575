/*
 * Holds one named value with its attributes in a map sorted by name, which fixes both the order in
 * the XML and the meaning of an attribute index. All additions go through SetAttribute, which
 * drops empty names and values. Index lookups answer an index out of range quietly, while lookups
 * by name throw.
 */
#include "DataEventParam.h"

#include "core/TextFormat.h"

#include <iterator>
#include <stdexcept>

CDataEventParam::CDataEventParam(const std::string& id, const std::string& value, const std::string& unit,
                                 const std::string& type, const std::string& format, const std::string& choices)
{
    Set(id, value, unit, type, format, choices);
}

// On a parameter that is already filled, an empty unit, type, format or choices text leaves the
// earlier attribute standing, since SetAttribute ignores empty values.
void CDataEventParam::Set(const std::string& id, const std::string& value, const std::string& unit,
                          const std::string& type, const std::string& format, const std::string& choices)
{
    m_id = id;
    m_value = value;
    SetAttribute("Unit", unit);
    SetAttribute("Type", type);
    SetAttribute("Format", format);
    SetAttribute("Choices", choices);
}

void CDataEventParam::SetIdValue(const std::string& id, const std::string& value)
{
    m_id = id;
    m_value = value;
}

void CDataEventParam::SetAttribute(const std::string& name, const std::string& value)
{
    if (name.empty() || value.empty())
        return;
    m_attributes[name] = value;
}

// Indexes follow name order, not the order of setting: with Unit set first and Type second, index
// 0 is Type. An index moves when a name sorting before it is added.
const std::pair<const std::string, std::string>* CDataEventParam::EntryAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_attributes.size()))
        return nullptr;
    return &*std::next(m_attributes.begin(), index);
}

// An index out of range leaves both output texts untouched, so the caller should preset them.
void CDataEventParam::GetAttributeAt(int index, std::string& name, std::string& value) const
{
    if (const auto* entry = EntryAt(index)) {
        name = entry->first;
        value = entry->second;
    }
}

std::string CDataEventParam::GetAttributeName(int index) const
{
    const auto* entry = EntryAt(index);
    return entry != nullptr ? entry->first : "";
}

std::string CDataEventParam::GetAttribute(const std::string& name) const
{
    const auto found = m_attributes.find(name);
    if (found == m_attributes.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

std::string CDataEventParam::GetAttributeValue(int index) const
{
    const auto* entry = EntryAt(index);
    return entry != nullptr ? entry->second : "";
}

int CDataEventParam::GetAttributeCount() const
{
    return static_cast<int>(m_attributes.size());
}

// Throws std::out_of_range when no unit was set, because SetAttribute never stored an empty one.
std::string CDataEventParam::GetUnit() const
{
    return GetAttribute("Unit");
}

// The element and attribute names are written unescaped and must be valid XML names already.
std::string CDataEventParam::ToXml(const std::string& element) const
{
    std::string xml = "<" + element + " ID=\"" + TextFormat::XmlEscapeAttribute(m_id) + "\"";
    for (const auto& attribute : m_attributes)
        xml += " " + attribute.first + "=\"" + TextFormat::XmlEscapeAttribute(attribute.second) + "\"";
    return xml + ">" + TextFormat::XmlEscape(m_value) + "</" + element + ">";
}

std::string CDataEventParam::GetID() const
{
    return m_id;
}

void CDataEventParam::CopyFrom(const CDataEventParam& other)
{
    m_id = other.m_id;
    m_value = other.m_value;
    // Without this, attributes that the other parameter lacks would survive the copy.
    m_attributes.clear();
    for (const auto& attribute : other.m_attributes)
        SetAttribute(attribute.first, attribute.second);
}
