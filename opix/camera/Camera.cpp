/*
 * Gives Camera its constructor and destructor, both with the language's default behaviour.
 */
#include "opix/Camera.h"

namespace opix {

Camera::Camera() = default;

Camera::~Camera() = default;

} // namespace opix
