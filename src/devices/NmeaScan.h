// The small scanf-like field reader of the NMEA parser. It walks a format and a sentence together; unlike
// sscanf it never reads past the given length (sentences are not zero-terminated inside the parser's
// buffer), it counts empty fields as conversions (NMEA leaves unknown values empty) and it never writes
// past a target: every text conversion is given its target's size.
#pragma once

#include <cstddef>

// NmeaScan's result for a sentence with a numeric field that is not a number; below every count.
constexpr int kNmeaScanNotANumber = -1;

// Scans `length` characters of `text` against `format` and returns the number of conversions reached.
//
// Format: literal characters must equal the next text character (a mismatch ends the scan); '%' starts a
// conversion with optional decimal width digits and a letter. With a width a field is exactly that many
// characters; without one a 'c'/'C' field is one character (or empty when that character is the format
// character following the conversion) and any other field runs up to the next occurrence of the format
// character following the conversion, of ',' or of '*' (no NMEA field holds either), or to the end of the
// text.
//
// Targets, in the order of the conversions (a target is written only when its field is not empty):
//   c C             char*
//   e E f g G       double*   (fields of 256 characters or more give 0)
//   d i u x X o     int32_t*  (decimal, hexadecimal, octal; fields of 256 characters or more give 0;
//                              values beyond the 32-bit range are clamped to it)
//   s S             char* buffer, size_t buffer size: the field and a terminating zero; a field that
//                   does not fit ends the scan without writing anything and without being counted
// Any other letter ends the scan.
//
// A numeric field that holds anything but a number (an optional sign, digits of its base and, for e E f g
// G, one decimal point and an exponent) makes the whole scan fail with kNmeaScanNotANumber, whatever was converted before:
// a receiver never sends such a field, so the sentence is damaged and none of its values can be trusted.
int NmeaScan(const char* text, int length, const char* format, ...);
