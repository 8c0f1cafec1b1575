/*
 * Refuses an Event whose Symbol is blank or whose texts hold a child element. Check tests the
 * Symbol first, then the text elements directly under the Event, then the Parameter and Result
 * entries under Data. The first fault leaves through XmlCfg::RaiseError, so a report names one
 * fault even when there are several.
 */
#include "EventRequestRules.h"

#include "core/XmlCfg.h"

#include <Poco/Format.h>

#include <string>

namespace EventRequestRules {

namespace {

// The children of an Event whose text the reader takes.
const char* const kTextElements[] = {"Symbol",      "SubType", "Origin",     "Description", "Distance",
                                     "Location",    "SampleIndex", "Level",  "Visibility",  "Using"};

void RefuseBlankSymbol(const pugi::xml_node& event)
{
    const pugi::xml_node symbol = event.child("Symbol");
    // An Event without a Symbol passes this test.
    if (symbol && XmlCfg::IsBlankOnly(XmlCfg::WholeText(symbol)))
        XmlCfg::RaiseError(event, "Symbol", "", XmlCfg::Value, "", "");
}

// owner: the element the report's position starts from; context: the identity of a parameter, if any.
void RefuseElementInside(const pugi::xml_node& owner, const pugi::xml_node& textElement, const std::string& context)
{
    // Direct children are enough: a deeper element sits inside one already refused here. Plain
    // text, CDATA and comments are other node types and pass.
    for (const pugi::xml_node child : textElement.children())
        if (child.type() == pugi::node_element)
            XmlCfg::RaiseError(owner, textElement.name(), "", XmlCfg::Value,
                               Poco::format("the element <%s> inside the text would be lost; markup meant as text is "
                                            "written escaped (&lt;%s&gt;)",
                                            std::string(child.name()), std::string(child.name())),
                               context);
}

void RefuseElementsInParameters(const pugi::xml_node& data, const char* name)
{
    // The parameter is both owner and text; pugixml gives an empty string for a missing ID.
    for (const pugi::xml_node parameter : data.children(name))
        RefuseElementInside(parameter, parameter,
                            XmlCfg::AppendAttribute(name, parameter.attribute("ID").value(), ""));
}

}  // namespace

void Check(const pugi::xml_node& event)
{
    RefuseBlankSymbol(event);
    for (const char* name : kTextElements)
        if (const pugi::xml_node text = event.child(name))
            RefuseElementInside(event, text, "");
    if (const pugi::xml_node data = event.child("Data")) {
        RefuseElementsInParameters(data, "Parameter");
        RefuseElementsInParameters(data, "Result");
    }
}

}  // namespace EventRequestRules
