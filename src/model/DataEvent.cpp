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

std::string Attribute(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + TextFormat::XmlEscape(value) + "\"";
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

std::string DataVersionText(int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(version));
    return text;
}

}  // namespace

CDataEvent::CDataEvent() : distanceValue(std::nan(""))
{
}

CDataEvent::~CDataEvent()
{
    Reset();
}

void CDataEvent::Reset()
{
    CDataObject::Reset();
    for (std::string* text : {&symbol, &codeType, &subType, &auxTextA, &auxTextB, &subName, &subShortcut,
                              &description, &distanceSymbol, &distanceUnit, &locationSymbol, &locationUnit, &codeText,
                              &sampleIndexGroup, &locationGroup, &auxText, &m_extraText})
        text->clear();
    confirm = confirmShift = origin = level = visibility = usingFlag = 0;
    dataVersion = 0;
    m_eventState = 0;
    sampleIndex = -1;
    locationValue = 0.0;
    auxValue = 0;
    distanceValue = std::nan("");
    delete[] m_code;
    m_code = nullptr;
    m_codeSize = 0;
    delete[] m_data;
    m_data = nullptr;
    SetPayload(nullptr, 0);
    ClearParams();
    ClearResults();
}

void CDataEvent::SetCode(const char* bytes, int length)
{
    char* copy = length > 0 ? new char[static_cast<size_t>(length)] : nullptr;
    if (copy != nullptr)
        std::memcpy(copy, bytes, static_cast<size_t>(length));
    delete[] m_code;
    m_code = copy;
    m_codeSize = length > 0 ? length : 0;
}

void CDataEvent::SetData(char* block)
{
    uint8_t* data = reinterpret_cast<uint8_t*>(block);
    if (data != m_data)
        delete[] m_data;
    m_data = data;
    SetPayload(data, 0);
}

void CDataEvent::CopyFrom(const CDataEvent* source)
{
    Reset();
    if (source == nullptr)
        throw ZavRuntimeException("CDataEvent::CopyFrom - invalid data handler of source event!");
    symbol = source->symbol;
    codeType = source->codeType;
    subType = source->subType;
    auxTextA = source->auxTextA;
    auxTextB = source->auxTextB;
    subName = source->subName;
    subShortcut = source->subShortcut;
    description = source->description;
    distanceSymbol = source->distanceSymbol;
    distanceUnit = source->distanceUnit;
    locationSymbol = source->locationSymbol;
    locationUnit = source->locationUnit;
    codeText = source->codeText;
    distanceValue = source->distanceValue;
    locationValue = source->locationValue;
    confirm = source->confirm;
    confirmShift = source->confirmShift;
    origin = source->origin;
    level = source->level;
    visibility = source->visibility;
    usingFlag = source->usingFlag;
    dataVersion = source->dataVersion;
    sampleIndex = source->sampleIndex;
    sampleIndexGroup = source->sampleIndexGroup;
    locationGroup = source->locationGroup;
    auxValue = source->auxValue;
    auxText = source->auxText;
    m_eventState = source->GetEventState();
    SetCode(source->GetCode(), source->GetCodeSize());
    // An event's data block has no size of its own (GetSize is 0), so the copy carries an empty block.
    SetData(new char[0]);
    CopyList(source->m_params, m_params);
    CopyList(source->m_results, m_results);
}

void CDataEvent::CopyList(const CObjectCollection<CDataEventParam>& from, CObjectCollection<CDataEventParam>& to)
{
    to.SetCapacity(from.count);
    for (int i = 0; i < from.count; ++i) {
        CDataEventParam* copy = new CDataEventParam();
        copy->CopyFrom(*from.items[i]);
        to.Add(copy);
    }
}

CDataEventParam* CDataEvent::Find(const CObjectCollection<CDataEventParam>& list, const std::string& id)
{
    for (int i = 0; i < list.count; ++i)
        if (list.items[i]->GetID() == id)
            return list.items[i];
    return nullptr;
}

void CDataEvent::Clear(CObjectCollection<CDataEventParam>& list)
{
    for (int i = 0; i < list.count; ++i)
        delete list.items[i];
    list.Clear();
}

std::string CDataEvent::GetParamValueByName(const std::string& id) const
{
    const CDataEventParam* param = FindParam(id);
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
    // Convert first: an unknown unit raises before any text is built.
    const std::string distance = TextFormat::FormatDouble(UnitConverter::ToUnit(distanceUnit, distanceValue));
    const std::string location = TextFormat::FormatDouble(UnitConverter::ToUnit(locationUnit, locationValue));

    std::string xml = std::string(kEventIndent) + "<Event>\r\n";
    xml += Line("Symbol", Attribute("Confirm", std::to_string(confirm)) + Attribute("ConfirmShift", std::to_string(confirmShift)),
                Text(symbol));
    if (!subType.empty())
        xml += Line("SubType", "", Text(subType));
    if (!subShortcut.empty())
        xml += Line("SubShortcut", "", Text(subShortcut));
    if (!subName.empty())
        xml += Line("SubName", "", Text(subName));
    xml += Line("Origin", "", std::to_string(origin));
    xml += Line("Description", "", Text(description));
    xml += Line("Distance", Attribute("Symbol", distanceSymbol) + Attribute("Unit", distanceUnit), distance);
    std::string locationAttributes = Attribute("Symbol", locationSymbol) + Attribute("Unit", locationUnit);
    if (!locationGroup.empty())
        locationAttributes += Attribute("Group", locationGroup);
    xml += Line("Location", locationAttributes, location);
    xml += Line("SampleIndex", sampleIndexGroup.empty() ? "" : Attribute("Group", sampleIndexGroup),
                std::to_string(sampleIndex));
    xml += Line("Level", "", std::to_string(level));
    xml += Line("Visibility", "", std::to_string(visibility));
    xml += Line("Using", "", std::to_string(usingFlag));
    xml += std::string(kFieldIndent) + "<Data" + Attribute("DataVersion", DataVersionText(dataVersion)) + ">\r\n";
    for (int i = 0; i < m_params.count; ++i)
        xml += kParamIndent + GetParamXml(i) + "\r\n";
    for (int i = 0; i < m_results.count; ++i)
        xml += kParamIndent + GetResultXml(i) + "\r\n";
    xml += std::string(kFieldIndent) + "</Data>\r\n";
    if (!codeText.empty())
        xml += Line("Code", Attribute("bytes", std::to_string(codeText.size())) + Attribute("Type", codeType),
                    Text(codeText));
    xml += std::string(kEventIndent) + "</Event>\r\n";
    return xml;
}
