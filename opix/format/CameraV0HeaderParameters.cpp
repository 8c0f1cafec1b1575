/*
 * Connects the parameter names of a version 0 reply to the members of one header and copies the
 * element's attributes into the same header. The two functions are independent and may be called
 * in either order, but the parameters get their values only when the list is later applied to the
 * children.
 */
#include "CameraV0HeaderParameters.h"

#include "FormatXml.h"
#include "TypedPrmParser.h"

namespace opix {

void addV0HeaderParameters(ParameterList& parameters, CameraFormatV0Header& header)
{
    // The parsers keep addresses of header members, so header must stay alive and in place as long
    // as the list is applied.
    parameters.add(new TypedPrmParser<uint32_t>(&header.height, "HEIGHT"));
    parameters.add(new TypedPrmParser<uint32_t>(&header.startColumn, "START COLUMN"));
    parameters.add(new TypedPrmParser<uint32_t>(&header.columns, "COLUMNS"));
    parameters.add(new TypedPrmParser<uint32_t>(&header.startRow, "START ROW"));
    parameters.add(new TypedPrmParser<uint32_t>(&header.rows, "ROWS"));
    parameters.add(new TypedPrmParser<float>(&header.scaleU, "SCALE U"));
    parameters.add(new TypedPrmParser<float>(&header.scaleV, "SCALE V"));
    parameters.add(new TypedPrmParser<float>(&header.offsetV, "OFFSET V"));
}

void readV0Attributes(const QDomElement& element, CameraFormatV0Header& header)
{
    // An absent attribute leaves the header's text as it was, which is empty for a new header.
    if (element.hasAttribute(QStringLiteral("name"))) {
        header.name = element.attribute(QStringLiteral("name")).toStdString();
    }
    if (element.hasAttribute(QStringLiteral("valuetype"))) {
        header.valueType = simplified(element.attribute(QStringLiteral("valuetype")));
    }
}

} // namespace opix
