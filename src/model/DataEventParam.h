// One named value of a data event: a parameter (what the event was given) or a result (what processing
// found), with the attributes (Unit, Type, Format, Choices) that tell a reader how to show or edit it.
#pragma once

#include <map>
#include <string>

class CDataEventParam {
public:
    CDataEventParam() = default;
    CDataEventParam(const std::string& id, const std::string& value, const std::string& unit, const std::string& type,
                    const std::string& format, const std::string& choices);
    virtual ~CDataEventParam() = default;

    virtual void Set(const std::string& id, const std::string& value, const std::string& unit,
                     const std::string& type, const std::string& format, const std::string& choices);
    virtual void SetIdValue(const std::string& id, const std::string& value);
    // Empty names and empty values are never stored.
    virtual void SetAttribute(const std::string& name, const std::string& value);
    virtual void GetAttributeAt(int index, std::string& name, std::string& value) const;
    virtual std::string GetAttributeName(int index) const;
    // A missing name raises std::out_of_range "invalid map<K, T> key".
    virtual std::string GetAttribute(const std::string& name) const;
    virtual std::string GetAttributeValue(int index) const;
    virtual int GetAttributeCount() const;
    virtual std::string GetUnit() const;
    // <element ID="..." attrs...>value</element>, attributes in name order, texts escaped.
    virtual std::string ToXml(const std::string& element) const;
    virtual std::string GetID() const;
    virtual void CopyFrom(const CDataEventParam& other);

    std::string GetValue() const { return m_value; }

private:
    const std::pair<const std::string, std::string>* EntryAt(int index) const;

    std::string m_id;
    std::string m_value;
    std::map<std::string, std::string> m_attributes;
};
