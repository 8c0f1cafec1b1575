// Where the track position (ln) and the kilometre position (km) sit in the small test records of the
// kilometre, event and replay tests.
#pragma once

inline constexpr int kLn = 0;
inline constexpr int kKm = 8;
