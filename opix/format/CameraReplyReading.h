// The parts shared by the four readers of the camera's data-format replies: the "LINE" reader and the walk
// over a "COMPONENT" element that collects its parameters and lines.
#pragma once

#include "ParameterList.h"

#include <QDomNode>

namespace opix {

class Component;
class SubComponent;

// A new sub-component from a "LINE" element; throws std::runtime_error "parseCameraLine: node is not a dom
// element" or "not a line", and ParameterConversionError for a size or width that does not convert.
SubComponent* parseCameraLine(const QDomNode& node);

// Offers each child of element to the parameter list (a parameter that does not convert leaves as
// ParameterConversionError) and appends each "LINE" to component. False when element has no children, a
// line fails, or no line was found: the component is then to be discarded.
bool readCameraComponent(const QDomElement& element, ParameterList& parameters, Component& component);

} // namespace opix
