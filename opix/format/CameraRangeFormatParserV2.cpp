/*
 * Builds a range component whose geometry is taken over from the reply without any calculation.
 * The parameter list writes to local variables while readCameraComponent visits the children, and
 * the traits receive them after the walk has succeeded. The locals must therefore outlive the
 * list's use, and a rejected reply returns null with the component and its traits freed.
 */
#include "CameraRangeFormatParserV2.h"

#include "CameraReplyReading.h"
#include "TypedPrmParser.h"
#include "opix/Component.h"
#include "opix/SensorRangeTraits.h"

#include <QDomElement>

#include <memory>

namespace opix {

bool CameraRangeFormatParserV2::accept(const std::string& rootTag, const std::string& valueType,
                                       const std::string&, const std::string& version) const
{
    return rootTag == "QTRDATA" && valueType == "SCAN" && version == "2";
}

Component* CameraRangeFormatParserV2::parse(const QDomNode& node) const
{
    if (!node.isElement()) {
        return nullptr;
    }
    const QDomElement element = node.toElement();
    SensorRangeTraits* traits = new SensorRangeTraits;
    // The component takes ownership of traits, which the raw pointer still reaches for the setters
    // at the end.
    auto component = std::make_unique<Component>(traits);

    // Empty unless the reply contains COORDINATES, in contrast to the version 0 reader, which sets
    // pixels itself.
    std::string coordinates;
    uint32_t height = 1;
    float x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Scales start at 0 here, not at 1 as in the version 2 image reader, so a reply that omits
    // them passes 0 on to the traits.
    float originX = 0.0f, scaleX = 0.0f, originZ = 0.0f, scaleZ = 0.0f;
    ParameterList parameters;
    parameters.add(new TypedPrmParser<std::string>(&coordinates, "COORDINATES"));
    parameters.add(new TypedPrmParser<uint32_t>(&height, "HEIGHT"));
    for (int i = 0; i < 4; ++i) {
        // Corner i of the field of view is the pair FOV Xi and FOV Zi; both arrays keep the corner
        // order of the reply.
        parameters.add(new TypedPrmParser<float>(&x[i], "FOV X" + std::to_string(i)));
    }
    for (int i = 0; i < 4; ++i) {
        parameters.add(new TypedPrmParser<float>(&z[i], "FOV Z" + std::to_string(i)));
    }
    parameters.add(new TypedPrmParser<float>(&originX, "ORIGIN X"));
    parameters.add(new TypedPrmParser<float>(&scaleX, "SCALE X"));
    parameters.add(new TypedPrmParser<float>(&originZ, "ORIGIN Z"));
    parameters.add(new TypedPrmParser<float>(&scaleZ, "SCALE Z"));

    // Version 2 keeps the component's attributes exactly as the camera wrote them.
    component->setName(element.attribute(QStringLiteral("name")).toStdString().c_str());
    component->setValueType(element.attribute(QStringLiteral("valuetype")).toStdString().c_str());

    // This call fills the variables above; reading them earlier would give just the starting
    // values.
    if (!readCameraComponent(element, parameters, *component)) {
        return nullptr;
    }
    component->setHeight(height);
    traits->setCoordinates(coordinates.c_str());
    traits->setX0(x[0]);
    traits->setX1(x[1]);
    traits->setX2(x[2]);
    traits->setX3(x[3]);
    traits->setZ0(z[0]);
    traits->setZ1(z[1]);
    traits->setZ2(z[2]);
    traits->setZ3(z[3]);
    traits->setOriginX(originX);
    traits->setScaleX(scaleX);
    traits->setOriginZ(originZ);
    traits->setScaleZ(scaleZ);
    return component.release();
}

} // namespace opix
