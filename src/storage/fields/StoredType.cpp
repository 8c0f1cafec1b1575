/*
 * Maps a type code to a name, a size and a conversion, for two sets in which the same number can
 * mean different types: code 3 is INT8 among the value types and UINT32 among the raw types. Name
 * and Size read the tables, while the StoreConverted overloads share one template, which asks
 * TargetOf for the shape of the element and then writes it. Tables and TargetOf are separate
 * lists, so a new storable code has to enter both, and the bounds in Find must follow.
 */
#include "StoredType.h"

#include "core/DataTypeInfo.h"

#include <cstring>
#include <type_traits>

namespace {

struct TypeRow {
    const char* name;
    int32_t size;
};

// Index = code.
const TypeRow kValueTypes[] = {{"NONE", 0}, {"FLOAT32", 4}, {"FLOAT64", 8}, {"INT8", 1}, {"INT16", 2},
                               {"INT32", 4}, {"INT64", 8},  {"BLOCK", 1},   {"XML", 1}};
const TypeRow kRawTypes[] = {{"NONE", 0},  {"UINT8", 1}, {"UINT16", 2}, {"UINT32", 4}, {"UINT64", 8},
                             {"INT8", 1},  {"INT16", 2}, {"INT32", 4},  {"INT64", 8},  {"BLOCK", 1}};

const TypeRow* Find(StoredCodeSet set, int32_t code)
{
    if (set == StoredCodeSet::ValueTypes)
        return code >= 0 && code < 9 ? &kValueTypes[code] : nullptr;
    return code >= 0 && code < 10 ? &kRawTypes[code] : nullptr;
}

// How the stored element of a code is shaped.
struct Target {
    int32_t width = 0;  // bytes; 0: the code stores nothing
    bool isFloat = false;
    bool floatThrough64 = false;  // floating sources truncate through a 64-bit integer
};

// BLOCK and XML have no case here, so they keep width 0 and Store refuses them, although the
// tables give them a size of 1.
Target TargetOf(StoredCodeSet set, int32_t code)
{
    Target target;
    if (set == StoredCodeSet::ValueTypes) {
        switch (code) {
        case VALUE_FLOAT32: target.width = 4; target.isFloat = true; break;
        case VALUE_FLOAT64: target.width = 8; target.isFloat = true; break;
        case VALUE_INT8: target.width = 1; break;
        case VALUE_INT16: target.width = 2; break;
        case VALUE_INT32: target.width = 4; break;
        case VALUE_INT64: target.width = 8; target.floatThrough64 = true; break;
        default: break;
        }
        return target;
    }
    switch (code) {
    case RAW_UINT8:
    case RAW_INT8: target.width = 1; break;
    case RAW_UINT16:
    case RAW_INT16: target.width = 2; break;
    // A value such as 3000000000 does not fit a signed 32-bit integer, so it goes through 64 bits
    // and its low four bytes are stored.
    case RAW_UINT32: target.width = 4; target.floatThrough64 = true; break;
    case RAW_INT32: target.width = 4; break;
    case RAW_UINT64:
    case RAW_INT64: target.width = 8; target.floatThrough64 = true; break;
    default: break;
    }
    return target;
}

// Writes the lowest byte first whatever the host's byte order: 0x0102 with width 2 becomes 02 01.
// Bits above the width are dropped, so the integer 300 leaves 44 in an 8-bit element.
void WriteLittleEndian(uint8_t* at, uint64_t bits, int32_t width)
{
    for (int32_t i = 0; i < width; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Shared body of the overloads. The caller must supply a buffer of at least (element + 1) times
// the width in bytes, since no length is passed in.
template <typename T>
bool Store(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, T value)
{
    const Target target = TargetOf(set, code);
    if (target.width == 0 || buffer == nullptr || element < 0)
        return false;
    uint8_t* at = buffer + static_cast<size_t>(element) * static_cast<size_t>(target.width);
    if (target.isFloat) {
        if (target.width == 4) {
            const float stored = static_cast<float>(value);
            // memcpy, because the element's address need not be aligned for a float.
            std::memcpy(at, &stored, sizeof stored);
        } else {
            const double stored = static_cast<double>(value);
            std::memcpy(at, &stored, sizeof stored);
        }
        return true;
    }
    uint64_t bits = 0;
    // Chosen at compile time by the source type. A floating -2.7 for an INT16 target truncates to
    // -2, is sign-extended to 64 bits and ends up as FE FF.
    if constexpr (std::is_floating_point<T>::value) {
        bits = target.floatThrough64
                   ? static_cast<uint64_t>(DataTypeInfo::TruncateToInt64(static_cast<double>(value)))
                   : static_cast<uint64_t>(static_cast<int64_t>(DataTypeInfo::TruncateToInt32(static_cast<double>(value))));
    } else {
        // A negative int64_t keeps its bit pattern here: -1 fills a target of any width with FF
        // bytes.
        bits = static_cast<uint64_t>(value);
    }
    WriteLittleEndian(at, bits, target.width);
    return true;
}

}  // namespace

namespace StoredType {

std::string Name(StoredCodeSet set, int32_t code)
{
    const TypeRow* row = Find(set, code);
    return row != nullptr ? row->name : "";
}

int32_t Size(StoredCodeSet set, int32_t code)
{
    const TypeRow* row = Find(set, code);
    return row != nullptr ? row->size : 0;
}

bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, float value)
{
    return Store(buffer, code, set, element, value);
}

bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, double value)
{
    return Store(buffer, code, set, element, value);
}

bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, int64_t value)
{
    return Store(buffer, code, set, element, value);
}

bool StoreConverted(uint8_t* buffer, int32_t code, StoredCodeSet set, int element, uint64_t value)
{
    return Store(buffer, code, set, element, value);
}

}  // namespace StoredType
