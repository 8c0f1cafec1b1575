/*
 * Fills, copies, searches and writes out track events whose texts, numbers and lists sit in a
 * separately allocated content. Writers go through the non-const Content, which creates it; const
 * readers get a shared empty one, so reading an unfilled event that way allocates nothing. The
 * event owns its code bytes, its data block and the content, and Reset frees all three, also on
 * behalf of CopyFrom and the destructor. WriteXml converts the stored base-unit values to their
 * display units and builds the element from the small helpers at the top.
 */
#include "DataEvent.h"

#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/ZavException.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const kEventIndent = "        ";
const char* const kFieldIndent = "            ";
const char* const kParamIndent = "                ";

// The leading blank lets calls be strung together directly behind an element name. Only the value
// is escaped; the name goes out as it is.
std::string Attribute(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + TextFormat::XmlEscapeAttribute(value) + "\"";
}

// One element line: indentation, <name attrs>content</name>, CR LF. The content is already escaped.
std::string Line(const char* name, const std::string& attributes, const std::string& content)
{
    return std::string(kFieldIndent) + "<" + name + attributes + ">" + content + "</" + name + ">\r\n";
}

std::string Text(const std::string& text)
{
    return TextFormat::XmlEscape(text);
}

// Version 2 is written as "2.0". The longest int takes 11 characters, so 32 bytes hold any
// version.
std::string DataVersionText(int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(version));
    return text;
}

}  // namespace

CDataEvent::CDataEvent() = default;

CDataEvent::~CDataEvent()
{
    Reset();
}

// Allocates even when the caller only wants to read, so reading code should hold the event as
// const.
CDataEventContent& CDataEvent::Content()
{
    if (!m_content)
        m_content = std::make_unique<CDataEventContent>();
    return *m_content;
}

const CDataEventContent& CDataEvent::Content() const
{
    static const CDataEventContent kEmpty;
    return m_content ? *m_content : kEmpty;
}

void CDataEvent::Reset()
{
    CDataObject::Reset();
    m_eventState = 0;
    delete[] m_code;
    m_code = nullptr;
    m_codeSize = 0;
    delete[] m_data;
    m_data = nullptr;
    // The base class must not keep pointing at the block just freed.
    SetPayload(nullptr, 0);
    // The record returns to its unused size.
    m_content.reset();
}

void CDataEvent::ClearParams()
{
    if (m_content)
        CDataEventContent::ClearList(m_content->params);
}

void CDataEvent::ClearResults()
{
    if (m_content)
        CDataEventContent::ClearList(m_content->results);
}

void CDataEvent::SetCode(const char* bytes, int length)
{
    // The copy is made before the old bytes are freed, so bytes may point into the current code. A
    // length of 0 or less leaves no code. WriteXml does not write these bytes but the content's
    // codeText.
    char* copy = length > 0 ? new char[static_cast<size_t>(length)] : nullptr;
    if (copy != nullptr)
        std::memcpy(copy, bytes, static_cast<size_t>(length));
    delete[] m_code;
    m_code = copy;
    m_codeSize = length > 0 ? length : 0;
}

void CDataEvent::SetData(char* block)
{
    // Handing in the block already held must not free it. Any other block replaces the old one and
    // has to come from new[], as it is released with delete[].
    uint8_t* data = reinterpret_cast<uint8_t*>(block);
    if (data != m_data)
        delete[] m_data;
    m_data = data;
    SetPayload(data, 0);
}

void CDataEvent::CopyFrom(const CDataEvent* source)
{
    // Runs before the null check, so a refused copy leaves this event empty. It also means the
    // source must be a different event.
    Reset();
    if (source == nullptr)
        throw ZavRuntimeException("CDataEvent::CopyFrom - invalid data handler of source event!");
    if (source->HasContent())
        Content().CopyFrom(source->Content());
    m_eventState = source->GetEventState();
    SetCode(source->GetCode(), source->GetCodeSize());
    // An event's data block has no size of its own (GetSize is 0), so the copy carries an empty block.
    SetData(new char[0]);
}

CDataEventParam* CDataEvent::Find(const CObjectCollection<CDataEventParam>& list, const std::string& id)
{
    // With duplicate names the first one added wins. The returned object still belongs to the
    // list.
    for (int i = 0; i < list.count; ++i)
        if (list.items[i]->GetID() == id)
            return list.items[i];
    return nullptr;
}

std::string CDataEvent::GetParamValueByName(const std::string& id) const
{
    const CDataEventParam* param = FindParam(id);
    // A missing parameter and one with an empty value both give an empty text; FindParam tells
    // them apart.
    return param != nullptr ? param->GetValue() : "";
}

std::string CDataEvent::GetParamValue(int index) const
{
    const CDataEventParam* param = GetParam(index);
    return param != nullptr ? param->GetValue() : "";
}

std::string CDataEvent::GetParamXml(int index) const
{
    const CDataEventParam* param = GetParam(index);
    return param != nullptr ? param->ToXml("Parameter") : "";
}

std::string CDataEvent::GetResultValueByName(const std::string& id) const
{
    const CDataEventParam* result = FindResult(id);
    return result != nullptr ? result->GetValue() : "";
}

std::string CDataEvent::GetResultValue(int index) const
{
    const CDataEventParam* result = GetResult(index);
    return result != nullptr ? result->GetValue() : "";
}

std::string CDataEvent::GetResultXml(int index) const
{
    const CDataEventParam* result = GetResult(index);
    return result != nullptr ? result->ToXml("Result") : "";
}

std::string CDataEvent::WriteXml() const
{
    const CDataEventContent& c = Content();
    // Convert first: an unknown unit raises before any text is built.
    const std::string distance = TextFormat::FormatDouble(UnitConverter::ToUnit(c.distanceUnit, c.distanceValue));
    const std::string location = TextFormat::FormatDouble(UnitConverter::ToUnit(c.locationUnit, c.locationValue));

    std::string xml = std::string(kEventIndent) + "<Event>\r\n";
    xml += Line("Symbol", Attribute("Confirm", std::to_string(c.confirm)) + Attribute("ConfirmShift", std::to_string(c.confirmShift)),
                Text(c.symbol));
    if (!c.subType.empty())
        xml += Line("SubType", "", Text(c.subType));
    if (!c.subShortcut.empty())
        xml += Line("SubShortcut", "", Text(c.subShortcut));
    if (!c.subName.empty())
        xml += Line("SubName", "", Text(c.subName));
    xml += Line("Origin", "", std::to_string(c.origin));
    xml += Line("Description", "", Text(c.description));
    xml += Line("Distance", Attribute("Symbol", c.distanceSymbol) + Attribute("Unit", c.distanceUnit), distance);
    std::string locationAttributes = Attribute("Symbol", c.locationSymbol) + Attribute("Unit", c.locationUnit);
    if (!c.locationGroup.empty())
        locationAttributes += Attribute("Group", c.locationGroup);
    xml += Line("Location", locationAttributes, location);
    xml += Line("SampleIndex", c.sampleIndexGroup.empty() ? "" : Attribute("Group", c.sampleIndexGroup),
                std::to_string(c.sampleIndex));
    xml += Line("Level", "", std::to_string(c.level));
    xml += Line("Visibility", "", std::to_string(c.visibility));
    xml += Line("Using", "", std::to_string(c.usingFlag));
    // The Data element is opened and closed by hand because its parameters and results stand on
    // lines of their own.
    xml += std::string(kFieldIndent) + "<Data" + Attribute("DataVersion", DataVersionText(c.dataVersion)) + ">\r\n";
    for (int i = 0; i < c.params.count; ++i)
        xml += kParamIndent + GetParamXml(i) + "\r\n";
    for (int i = 0; i < c.results.count; ++i)
        xml += kParamIndent + GetResultXml(i) + "\r\n";
    xml += std::string(kFieldIndent) + "</Data>\r\n";
    // The bytes attribute counts the text before escaping: a&b counts 3, although more characters
    // are written.
    if (!c.codeText.empty())
        xml += Line("Code", Attribute("bytes", std::to_string(c.codeText.size())) + Attribute("Type", c.codeType),
                    Text(c.codeText));
    xml += std::string(kEventIndent) + "</Event>\r\n";
    return xml;
}
