/*
 * Walks the children of a camera component once, offering each to the caller's parameters first
 * and treating it as a line only if none took it. Results go straight into the caller's variables
 * and component, so after a failure both may be partly filled. Children that are neither a known
 * parameter nor a line are skipped.
 */
#include "CameraReplyReading.h"

#include "FormatXml.h"
#include "TypedPrmParser.h"
#include "opix/Component.h"
#include "opix/SubComponent.h"

#include <QDomElement>

#include <memory>
#include <stdexcept>

namespace opix {

SubComponent* parseCameraLine(const QDomNode& node)
{
    if (!node.isElement()) {
        throw std::runtime_error("parseCameraLine: node is not a dom element");
    }
    const QDomElement element = node.toElement();
    if (element.tagName().toUpper() != QLatin1String("LINE")) {
        throw std::runtime_error("not a line");
    }
    // Held by a smart pointer because the parameter parsers below may throw.
    auto line = std::make_unique<SubComponent>();
    if (element.hasAttribute(QStringLiteral("valuetype"))) {
        line->setValueType(simplified(element.attribute(QStringLiteral("valuetype"))).c_str());
    }
    if (element.hasAttribute(QStringLiteral("name"))) {
        line->setName(simplified(element.attribute(QStringLiteral("name"))).c_str());
    }
    uint32_t size = 0;
    uint32_t width = 0;
    TypedPrmParser<uint32_t> sizeParser(&size, "SIZE");
    TypedPrmParser<uint32_t> widthParser(&width, "WIDTH");
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.toElement().tagName().toUpper() != QLatin1String("PARAMETER")) {
            continue;
        }
        // Values are set only when their parameter is found, so a line without SIZE or WIDTH keeps
        // what a new SubComponent starts with; if one is repeated, the last wins.
        if (sizeParser.parse(child)) {
            line->setSize(size);
        } else if (widthParser.parse(child)) {
            line->setWidth(width);
        }
    }
    return line.release();
}

bool readCameraComponent(const QDomElement& element, ParameterList& parameters, Component& component)
{
    if (!element.hasChildNodes()) {
        return false;
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // This call stands outside the try block, so a conversion error in a component parameter
        // reaches the caller, while the block below handles failures of lines.
        if (parameters.apply(child)) {
            continue;
        }
        if (child.isElement() && child.toElement().tagName().toUpper() == QLatin1String("LINE")) {
            try {
                component.addSubComponent(parseCameraLine(child));
            } catch (const std::exception&) {
                return false;
            }
        }
    }
    return component.numSubComponents() > 0;
}

} // namespace opix
