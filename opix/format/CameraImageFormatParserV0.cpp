/*
 * Builds an image component from the unversioned form of the camera reply. The parameter list
 * writes into a header on the stack while readCameraComponent walks the children, so the values
 * are final only after that call and are copied to traits and component afterwards. A rejected
 * reply yields null and leaves nothing behind.
 */
#include "CameraImageFormatParserV0.h"

#include "CameraReplyReading.h"
#include "CameraV0HeaderParameters.h"
#include "opix/Component.h"
#include "opix/ImageTraits.h"

#include <memory>

namespace opix {

bool CameraImageFormatParserV0::accept(const std::string& rootTag, const std::string& valueType,
                                       const std::string&, const std::string& version) const
{
    return rootTag == "QTRDATA" && valueType == "IMAGE" && version.empty();
}

Component* CameraImageFormatParserV0::parse(const QDomNode& node) const
{
    if (!node.isElement()) {
        return nullptr;
    }
    const QDomElement element = node.toElement();
    ImageTraits* traits = new ImageTraits;
    // The component owns traits from here on; the raw pointer stays usable for the setters below,
    // and an early return frees both.
    auto component = std::make_unique<Component>(traits);

    CameraFormatV0Header header; // height 1
    ParameterList parameters;
    addV0HeaderParameters(parameters, header);
    readV0Attributes(element, header);

    if (!readCameraComponent(element, parameters, *component)) {
        return nullptr;
    }
    traits->setOffsetX(header.startColumn);
    traits->setOffsetY(header.startRow);
    traits->setSizeX(header.columns);
    traits->setSizeY(header.rows);
    component->setValueType(header.valueType.c_str());
    component->setHeight(header.height);
    component->setName(header.name.c_str());
    return component.release();
}

} // namespace opix
