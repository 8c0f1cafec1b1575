// The element types a data file can store, by the code that a field takes from its byte of the signal's
// SaveMask: the names and sizes that the file head gives, and the conversion of one value of the step
// record into the stored type. Signal files read the code as a value type, channel files as a raw type.
#pragma once

#include <cstdint>
#include <string>

enum class StoredCodeSet { ValueTypes, RawTypes };

namespace StoredType {

// Names and element sizes of the stored types; codes outside the set give "" and 0.
std::string Name(StoredCodeSet set, int32_t code);
int32_t Size(StoredCodeSet set, int32_t code);

// Writes the value into element i of the buffer in the stored type of the code and tells whether it
// wrote: integers are sign- or zero-extended and cut to the target width, floating values become integers
// by truncation toward zero (through 32 bits for 8-, 16- and signed 32-bit targets, through 64 bits for
// 64-bit targets and the unsigned 32-bit raw type), the way the x86 conversion does it.
bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, float value);
bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, double value);
bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, int64_t value);
bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, uint64_t value);

}  // namespace StoredType
