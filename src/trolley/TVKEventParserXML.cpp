/*
 * Turns event XML into an event record, from a stored record, a node that is already parsed, or a
 * text sent by a GUI. The text entries parse into a local document and pick its first Event
 * element; all entries then meet in ReadEvent. That step gathers the plain fields in a local
 * struct, applies the extra rules for requests, stores the fields, and last reads the Data
 * element's version, parameters and results into the event. The Source value passed along decides
 * whether the stricter request checks run.
 */
#include "TVKEventParserXML.h"

#include "EventRequestRules.h"

#include "model/DataEvent.h"
#include "model/DataEventParam.h"

#include "core/UnitConverter.h"
#include "core/XmlCfg.h"
#include "core/XmlWellFormedness.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// Everything the parser takes from one Event element before it stores the first field, so that a bad
// value leaves the record unchanged.
struct EventFields {
    std::string symbol, subType, description;
    // These stay 32 bits wide while reading; Low16 narrows four of them on storing, and
    // sampleIndex is passed on whole.
    int32_t origin = 0, level = 0, visibility = 0, usingFlag = 0, sampleIndex = 0;
    double distance = 0.0, location = 0.0;
    std::string distanceUnit, distanceSymbol, locationUnit, locationSymbol, locationGroup, sampleIndexGroup;
};

// An optional decimal number, 0 when missing or empty; the core writes NaN as "nan". The event reader reports
// a bad number as a conversion error, not as a configuration error as the configuration readers do.
double ReadNumber(const pugi::xml_node& node, const char* childName, const std::string& context)
{
    // The text is kept rather than a number, because an empty text, "nan" and a bad number each
    // need a different answer below.
    const std::string text = XmlCfg::GetChildNumberText(node, childName, "", context, false, false);
    if (text.empty())
        return 0.0;
    double value = 0.0;
    if (XmlCfg::TryParseDouble(text, value))
        return value;
    // The comparison is exact, so another spelling that TryParseDouble also turns down ends in the
    // exception.
    if (text == "nan")
        return std::nan("");
    throw ZavConvertException(Poco::format("Cannot convert into number '%s' (%s)", text, std::string(childName)));
}

EventFields ReadEventFields(const pugi::xml_node& node)
{
    const std::string context;
    EventFields fields;
    // The two closing flags are true for Symbol, Origin, Level, Visibility and Using, and false
    // for the remaining reads in this function.
    fields.symbol = XmlCfg::GetChildText(node, "", "Symbol", "", context, true, true);
    fields.subType = XmlCfg::GetChildText(node, "", "SubType", "", context, false, false);
    fields.origin = XmlCfg::GetChildInt(node, "Origin", 0, "", context, true, true);
    fields.description = XmlCfg::GetChildText(node, "", "Description", "", context, false, false);
    fields.distance = ReadNumber(node, "Distance", context);
    fields.distanceUnit = XmlCfg::GetChildAttribute(node, "", "Distance", "Unit", "", context, false, false);
    fields.distanceSymbol = XmlCfg::GetChildAttribute(node, "", "Distance", "Symbol", "", context, false, false);
    fields.location = ReadNumber(node, "Location", context);
    fields.locationUnit = XmlCfg::GetChildAttribute(node, "", "Location", "Unit", "", context, false, false);
    fields.locationSymbol = XmlCfg::GetChildAttribute(node, "", "Location", "Symbol", "", context, false, false);
    fields.locationGroup = XmlCfg::GetChildAttribute(node, "", "Location", "Group", "", context, false, false);
    fields.sampleIndex = XmlCfg::GetChildInt(node, "SampleIndex", 0, "", context, false, false);
    fields.sampleIndexGroup = XmlCfg::GetChildAttribute(node, "", "SampleIndex", "Group", "", context, false, false);
    fields.level = XmlCfg::GetChildInt(node, "Level", 0, "", context, true, true);
    fields.visibility = XmlCfg::GetChildInt(node, "Visibility", 0, "", context, true, true);
    fields.usingFlag = XmlCfg::GetChildInt(node, "Using", 0, "", context, true, true);
    return fields;
}

// The 16-bit fields keep the low 16 bits of the value read, as the wire format's integers do.
int16_t Low16(int32_t value)
{
    // Going through unsigned types drops the high half without a range error: 70000 becomes 4464,
    // 40000 becomes -25536, and -1 stays -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

void StoreEventFields(const EventFields& fields, CDataEvent& event)
{
    auto& content = event.Content();
    content.symbol = fields.symbol;
    content.subType = fields.subType;
    content.origin = Low16(fields.origin);
    content.description = fields.description;
    content.distanceSymbol = fields.distanceSymbol;
    // Value and unit change together: the number is converted with the unit as read, and the unit
    // stored beside it is the base unit of that same text. Storing the unit as read would leave a
    // converted number labelled with the old unit. The location below follows the same rule.
    content.distanceValue = UnitConverter::ToBase(fields.distanceUnit, fields.distance);
    content.distanceUnit = UnitConverter::GetBaseUnit(fields.distanceUnit);
    content.locationSymbol = fields.locationSymbol;
    content.locationValue = UnitConverter::ToBase(fields.locationUnit, fields.location);
    content.locationUnit = UnitConverter::GetBaseUnit(fields.locationUnit);
    content.locationGroup = fields.locationGroup;
    content.sampleIndex = fields.sampleIndex;
    content.sampleIndexGroup = fields.sampleIndexGroup;
    content.visibility = Low16(fields.visibility);
    content.level = Low16(fields.level);
    content.usingFlag = Low16(fields.usingFlag);
}

// Serves both Parameter and Result elements; the element's own name goes into the context, so the
// two can be told apart there. The caller owns the returned object until the event has taken it.
std::unique_ptr<CDataEventParam> ReadParameter(const pugi::xml_node& node)
{
    const std::string elementName = node.name();
    // The ID is read first, with an empty context, because the context for the reads that follow
    // is built from it.
    const std::string id = XmlCfg::GetAttribute(node, "", "ID", "", "", true, true);
    const std::string context = XmlCfg::AppendAttribute(elementName, id, "");
    const std::string value = XmlCfg::GetText(node, "", "", context, false);
    const std::string unit = XmlCfg::GetAttribute(node, "", "Unit", "", context, false, false);
    const std::string type = XmlCfg::GetAttribute(node, "", "Type", "", context, false, false);
    const std::string format = XmlCfg::GetAttribute(node, "", "Format", "", context, false, false);
    const std::string choices = XmlCfg::GetAttribute(node, "", "Choices", "", context, false, false);
    auto parameter = std::make_unique<CDataEventParam>(id, value, unit, type, format, choices);
    // Every other attribute stays with the value as well: a point measurement's results carry the signal
    // each was taken from ("Signal"), which is all that tells them apart.
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string name = attribute.name();
        // These five already went in through the constructor. The comparison is case-sensitive, so
        // an attribute "unit" would be kept as an extra one beside "Unit".
        if (name != "ID" && name != "Unit" && name != "Type" && name != "Format" && name != "Choices")
            parameter->SetAttribute(name, attribute.value());
    }
    return parameter;
}

// Counts direct children only, matching what data.children(name) visits in ReadData, so the
// capacity set there equals the number of elements added.
int CountChildren(const pugi::xml_node& node, const char* name)
{
    int count = 0;
    for (pugi::xml_node child = node.child(name); child; child = child.next_sibling(name))
        ++count;
    return count;
}

// A whole number, as the writer of event XML gives it ("1.0" for version 1); 0 for any other text ("4.1").
int32_t ReadDataVersion(const std::string& text)
{
    int64_t version = 0;
    // An integer beyond 32 bits keeps its low 32 bits: 4294967297 becomes 1.
    if (XmlCfg::TryParseInt64(text, version))
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(version)));
    double written = 0.0;
    // "1.0" equals its truncation and gives 1, while "4.1" truncates to 4, differs, and gives 0. A
    // NaN fails the equality as well. The magnitude limit is tested before the cast, since
    // converting a double outside the int32_t range is undefined behaviour.
    const bool whole = XmlCfg::TryParseDouble(text, written) && std::trunc(written) == written &&
                       std::fabs(written) <= static_cast<double>(std::numeric_limits<int32_t>::max());
    return whole ? static_cast<int32_t>(written) : 0;
}

void ReadData(const pugi::xml_node& data, CDataEvent& event)
{
    const std::string versionText = XmlCfg::GetAttribute(data, "", "DataVersion", "", "", true, true);
    event.Content().dataVersion = ReadDataVersion(versionText);

    // The capacity is set before the first AddParam; the results below follow the same order.
    // Unlike the plain fields, parameters and results go into the event one by one as they are
    // read.
    event.SetParamCapacity(CountChildren(data, "Parameter"));
    for (pugi::xml_node parameter : data.children("Parameter")) {
        std::unique_ptr<CDataEventParam> read = ReadParameter(parameter);
        event.AddParam(read.get());
        // Ownership is given up only after AddParam has returned. If it throws, the unique_ptr
        // still holds the parameter and destroys it.
        read.release();
    }
    event.SetResultCapacity(CountChildren(data, "Result"));
    for (pugi::xml_node result : data.children("Result")) {
        std::unique_ptr<CDataEventParam> read = ReadParameter(result);
        event.AddResult(read.get());
        read.release();
    }
}

}  // namespace

bool CTVKEventParserXML::ParseBuffer(CDataEvent* event, const char* bytes, int length)
{
    if (event == nullptr)
        return false;
    // A null pointer or a length of zero or less becomes an empty text. pugixml finds no document
    // element in that, so the call ends in ZavLoaderException, not in false.
    return ParseText(event, std::string(bytes, bytes != nullptr && length > 0 ? static_cast<size_t>(length) : 0u),
                     Source::Stored);
}

bool CTVKEventParserXML::Parse(CDataEvent* event, const std::string& text)
{
    return ParseText(event, text, Source::Request);
}

bool CTVKEventParserXML::ParseText(CDataEvent* event, const std::string& text, Source source)
{
    // Built before any check because both refusals below use it as the outer message, with the
    // particular reason nested.
    const std::string invalid = Poco::format("TVKEventParserXML - invalid event format :\n %s", text);
    // What the reader below would take otherwise than the text says (a NUL or an undefined entity by
    // reference, a second root) is refused here, with the reason.
    const std::string fault = source == Source::Request ? XmlWellFormedness::Fault(text) : "";
    if (!fault.empty())
        throw ZavLoaderException(invalid, ZavLoaderException(fault));
    // The node found below is only a handle into this document, so ReadEvent has to finish while
    // the document is alive.
    pugi::xml_document document;
    // A text of blanks alone is a text like any other: a Note of spaces is kept as sent.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
        throw ZavLoaderException(invalid, ZavLoaderException(parsed.description()));
    // select_node gives the first match in document order, so of two nested Event elements the
    // outer one is taken. With no match the node is empty and ReadEvent returns false.
    const pugi::xpath_node found = document.select_node(Poco::format("//%s", std::string("Event")).c_str());
    // Tested only after parsing, so a request with malformed text raises the exception even when
    // the event is null.
    if (event == nullptr)
        return false;
    return ReadEvent(event, found.node(), source);
}

int CTVKEventParserXML::CountEventElements(const std::string& text)
{
    pugi::xml_document document;
    // Default flags are enough here, as only elements are counted and kept blanks would not alter
    // the number.
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        return 0;
    // An Event nested inside another is counted too.
    return static_cast<int>(document.select_nodes("//Event").size());
}

bool CTVKEventParserXML::ParseEvent(CDataEvent* event, const pugi::xml_node& eventNode)
{
    return ReadEvent(event, eventNode, Source::Stored);
}

bool CTVKEventParserXML::ReadEvent(CDataEvent* event, const pugi::xml_node& eventNode, Source source)
{
    if (event == nullptr || !eventNode)
        return false;
    try {
        const EventFields fields = ReadEventFields(eventNode);
        // The request rules run after the fields have been read but before the first one is
        // stored, so a request refused here leaves the event as it was.
        if (source == Source::Request)
            EventRequestRules::Check(eventNode);
        StoreEventFields(fields, *event);
        const pugi::xml_node data = eventNode.child("Data");
        // An Event without a Data child is accepted; its version, parameters and results in the
        // record are then left alone.
        if (data)
            ReadData(data, *event);
    } catch (const Poco::Exception& e) {
        // Conversion errors, missing values and broken request rules all leave with this one
        // message, so the nested exception is what tells them apart.
        throw ZavRuntimeException("TVKEventParserXML::ParseEvent - cannot parse Event", e);
    }
    return true;
}

bool CTVKEventParserXML::Accepts(const char*, int) const
{
    return true;
}
