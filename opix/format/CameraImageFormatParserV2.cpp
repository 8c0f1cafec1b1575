/*
 * Builds an image component from a reply that states its field of view by corners. Local variables
 * hold the starting values, the parameter list overwrites those that the reply contains, and
 * readCameraComponent drives this while it also collects the lines. Traits and height are filled
 * only after that walk has succeeded, so a rejected reply returns null.
 */
#include "CameraImageFormatParserV2.h"

#include "CameraReplyReading.h"
#include "PixelOffset.h"
#include "TypedPrmParser.h"
#include "opix/Component.h"
#include "opix/ImageTraits.h"

#include <QDomElement>

#include <memory>

namespace opix {

bool CameraImageFormatParserV2::accept(const std::string& rootTag, const std::string& valueType,
                                       const std::string&, const std::string& version) const
{
    return rootTag == "QTRDATA" && valueType == "IMAGE" && version == "2";
}

Component* CameraImageFormatParserV2::parse(const QDomNode& node) const
{
    if (!node.isElement()) {
        return nullptr;
    }
    const QDomElement element = node.toElement();
    ImageTraits* traits = new ImageTraits;
    // From here the component deletes traits, also when a conversion error leaves this method.
    auto component = std::make_unique<Component>(traits);

    // Every parameter is read, also those the image does not use, so that a value that does not convert
    // is reported wherever it stands.
    uint32_t height = 1;
    // A parameter missing from the reply leaves its starting value: one row, pixels, scale 1 and
    // zeros elsewhere, so a reply without WIDTH gives an image of width 0.
    std::string coordinateSystem = "pixels";
    float fovX[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fovY[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t originX = 0, width = 0, originY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    ParameterList parameters;
    parameters.add(new TypedPrmParser<uint32_t>(&height, "HEIGHT"));
    parameters.add(new TypedPrmParser<std::string>(&coordinateSystem, "COORDINATE SYSTEM"));
    for (int i = 0; i < 4; ++i) {
        // The loop index completes the name, giving FOV X0 to FOV X3.
        parameters.add(new TypedPrmParser<float>(&fovX[i], "FOV X" + std::to_string(i)));
    }
    for (int i = 0; i < 4; ++i) {
        parameters.add(new TypedPrmParser<float>(&fovY[i], "FOV Y" + std::to_string(i)));
    }
    parameters.add(new TypedPrmParser<uint32_t>(&originX, "ORIGIN X"));
    parameters.add(new TypedPrmParser<uint32_t>(&width, "WIDTH"));
    parameters.add(new TypedPrmParser<float>(&scaleX, "SCALE X"));
    parameters.add(new TypedPrmParser<uint32_t>(&originY, "ORIGIN Y"));
    parameters.add(new TypedPrmParser<float>(&scaleY, "SCALE Y"));

    component->setName(element.attribute(QStringLiteral("name")).toStdString().c_str());
    component->setValueType(element.attribute(QStringLiteral("valuetype")).toStdString().c_str());

    if (!readCameraComponent(element, parameters, *component)) {
        return nullptr;
    }
    // HEIGHT is used twice, as the number of rows of the component and below as the vertical size
    // of the image; the version 0 reader takes these from two separate parameters.
    component->setHeight(height);
    traits->setOffsetX(pixelOffset(fovX[0]));
    traits->setOffsetY(pixelOffset(fovY[0]));
    traits->setSizeX(width);
    traits->setSizeY(height);
    return component.release();
}

} // namespace opix
