/*
 * Holds the camera type strings and the defaulted constructor and destructor of EthernetCamera.
 */
#include "opix/EthernetCamera.h"

namespace opix {

const char* const EthernetCamera::cameraType = "EthernetCamera";
const char* const EthernetCamera::SiSoCameraType = "SiSoEthernetCamera";

EthernetCamera::EthernetCamera() = default;

EthernetCamera::~EthernetCamera() = default;

} // namespace opix
