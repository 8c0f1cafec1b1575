// The width of the encoder mark the camera tests send with each profile.
#pragma once

inline constexpr unsigned kMarkWidth = 11;
