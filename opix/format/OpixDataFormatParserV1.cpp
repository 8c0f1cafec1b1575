/*
 * Turns one component element of the XML into a Component that the caller owns. The parse method
 * walks the child elements in document order, handing sub-components to parseSubComponent and
 * anything that is neither height nor sub-component to the traits registry. Objects under
 * construction sit in a unique_ptr until the final release, so an early return or an exception
 * frees them.
 */
#include "OpixDataFormatParserV1.h"

#include "FormatXml.h"
#include "TraitsParserRegistry.h"
#include "TypedPrmParser.h"
#include "opix/Component.h"
#include "opix/SubComponent.h"

#include <memory>
#include <stdexcept>

namespace opix {

// The tag comparison is case-sensitive, so rootTag must arrive in upper case; value type and name
// play no part in the choice.
bool OpixDataFormatParserV1::accept(const std::string& rootTag, const std::string&, const std::string&,
                                    const std::string& version) const
{
    return rootTag == "OPIX_DATA_FORMAT" && version == "1";
}

Component* OpixDataFormatParserV1::parse(const QDomNode& node) const
{
    if (!node.isElement() || !node.hasChildNodes()) {
        return nullptr;
    }
    const QDomElement element = node.toElement();
    auto component = std::make_unique<Component>();
    if (element.hasAttribute(QStringLiteral("name"))) {
        component->setName(element.attribute(QStringLiteral("name")).toStdString().c_str());
    }
    if (element.hasAttribute(QStringLiteral("valuetype"))) {
        component->setValueType(element.attribute(QStringLiteral("valuetype")).toStdString().c_str());
    }
    // A component without a height element is one row high.
    component->setHeight(1);

    uint32_t height = 1;
    // The same parser is offered every child, so a later height element replaces an earlier one,
    // unlike in ParameterList.
    TypedPrmParser<uint32_t> heightParser(&height, "HEIGHT");
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement()) {
            continue;
        }
        const QDomElement childElement = child.toElement();
        if (heightParser.parse(child)) { // a height that does not convert leaves this parse
            component->setHeight(height);
        } else if (childElement.tagName().toUpper() == QLatin1String("SUBCOMPONENT")) {
            // A failing sub-component discards the whole component and gives null, while an
            // exception from the height or the traits is not caught here.
            try {
                component->addSubComponent(parseSubComponent(childElement));
            } catch (const std::exception&) {
                return nullptr;
            }
        } else {
            const std::string tag = childElement.tagName().toUpper().toStdString();
            component->setTraits(TraitsParserRegistry::parseTraits(tag, "1", childElement));
        }
    }
    return component.release();
}

SubComponent* OpixDataFormatParserV1::parseSubComponent(const QDomElement& element)
{
    // parse has already checked the tag; this guards direct callers of the public static method.
    if (element.tagName().toUpper() != QLatin1String("SUBCOMPONENT")) {
        throw std::runtime_error("not a subcomponent");
    }
    auto subComponent = std::make_unique<SubComponent>();
    if (element.hasAttribute(QStringLiteral("valuetype"))) {
        subComponent->setValueType(simplified(element.attribute(QStringLiteral("valuetype"))).c_str());
    }
    if (element.hasAttribute(QStringLiteral("name"))) {
        subComponent->setName(simplified(element.attribute(QStringLiteral("name"))).c_str());
    }
    // These zeros never reach the sub-component: without a size or width element the setter is not
    // called and the object keeps its own initial value.
    uint32_t size = 0;
    uint32_t width = 0;
    TypedPrmParser<uint32_t> sizeParser(&size, "SIZE");
    TypedPrmParser<uint32_t> widthParser(&width, "WIDTH");
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement()) {
            continue;
        }
        if (sizeParser.parse(child)) {
            subComponent->setSize(size);
        } else if (widthParser.parse(child)) {
            subComponent->setWidth(width);
        }
    }
    return subComponent.release();
}

} // namespace opix
