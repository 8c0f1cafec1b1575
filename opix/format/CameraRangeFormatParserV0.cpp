/*
 * Builds a range component from the unversioned form of the camera reply. The parameter list fills
 * a header during the walk in readCameraComponent, and the corners, origin and scales of the
 * traits are then computed from its window. Nothing may be derived from the header before that
 * walk has returned true.
 */
#include "CameraRangeFormatParserV0.h"

#include "CameraReplyReading.h"
#include "CameraV0HeaderParameters.h"
#include "opix/Component.h"
#include "opix/SensorRangeTraits.h"

#include <memory>

namespace opix {

bool CameraRangeFormatParserV0::accept(const std::string& rootTag, const std::string& valueType,
                                       const std::string&, const std::string& version) const
{
    return rootTag == "QTRDATA" && valueType == "SCAN" && version.empty();
}

Component* CameraRangeFormatParserV0::parse(const QDomNode& node) const
{
    if (!node.isElement()) {
        return nullptr;
    }
    const QDomElement element = node.toElement();
    SensorRangeTraits* traits = new SensorRangeTraits;
    auto component = std::make_unique<Component>(traits);

    CameraFormatV0Header header; // height 1, start column 0, start row 0
    ParameterList parameters;
    addV0HeaderParameters(parameters, header);
    readV0Attributes(element, header);

    if (!readCameraComponent(element, parameters, *component)) {
        return nullptr;
    }
    // The reply has no parameter for the coordinate system here; the corners below are plain
    // sensor positions, hence the fixed text.
    traits->setCoordinates("pixels");
    component->setValueType(header.valueType.c_str());
    component->setHeight(header.height);
    component->setName(header.name.c_str());

    // The window read out of the sensor, as a rectangle in sensor pixels (sums in unsigned 32 bits).
    const uint32_t endColumn = header.startColumn + header.columns;
    // The end values lie one past the last column and row. Start column 100 with 640 columns and
    // start row 50 with 480 rows give 740 and 530, so the corners 0 to 3 become (100, 50), (740,
    // 50), (740, 530) and (100, 530).
    const uint32_t endRow = header.startRow + header.rows;
    traits->setX0(static_cast<float>(header.startColumn));
    traits->setX1(static_cast<float>(endColumn));
    traits->setX2(static_cast<float>(endColumn));
    traits->setX3(static_cast<float>(header.startColumn));
    traits->setZ0(static_cast<float>(header.startRow));
    traits->setZ1(static_cast<float>(header.startRow));
    traits->setZ2(static_cast<float>(endRow));
    traits->setZ3(static_cast<float>(endRow));
    traits->setScaleX(header.scaleU);
    traits->setScaleZ(header.scaleV);
    traits->setOriginX(static_cast<float>(header.startColumn));
    traits->setOriginZ(static_cast<float>(header.startRow));
    return component.release();
}

} // namespace opix
