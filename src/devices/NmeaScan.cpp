#include "devices/NmeaScan.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Numeric fields are converted from a zero-terminated copy; a field this long is no number a receiver
// sends, so it reads as 0 instead of being converted.
constexpr int kNumberFieldBytes = 256;

bool IsConversionLetter(char letter)
{
    return std::strchr("cCeEfgGsSdiuxXo", letter) != nullptr && letter != '\0';
}

// Copies a field into `copy` for the C conversion functions; false when it is too long to be a number.
bool CopyNumberField(const char* field, int fieldLength, char (&copy)[kNumberFieldBytes])
{
    if (fieldLength >= kNumberFieldBytes)
        return false;
    std::memcpy(copy, field, static_cast<size_t>(fieldLength));
    copy[fieldLength] = '\0';
    return true;
}

double ToDouble(const char* field, int fieldLength)
{
    char copy[kNumberFieldBytes];
    if (!CopyNumberField(field, fieldLength, copy))
        return 0.0;
    return std::strtod(copy, nullptr);
}

int32_t ToInt32(const char* field, int fieldLength, int base)
{
    char copy[kNumberFieldBytes];
    if (!CopyNumberField(field, fieldLength, copy))
        return 0;
    const long long value = std::strtoll(copy, nullptr, base);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int IntegerBase(char letter)
{
    switch (letter) {
    case 'x':
    case 'X':
        return 16;
    case 'o':
        return 8;
    default:
        return 10;
    }
}

// Length of the field that starts at text[pos] for a conversion without a width; `next` is the format
// character that follows the conversion ('\0' at the end of the format).
int FieldLengthWithoutWidth(const char* text, int length, int pos, char letter, char next)
{
    if (letter == 'c' || letter == 'C')
        return text[pos] == next ? 0 : 1;
    if (next == '\0')
        return length - pos;
    const void* found = std::memchr(text + pos, next, static_cast<size_t>(length - pos));
    if (found == nullptr)
        return length - pos;
    return static_cast<int>(static_cast<const char*>(found) - (text + pos));
}

}  // namespace

int NmeaScan(const char* text, int length, const char* format, ...)
{
    if (text == nullptr || format == nullptr || length < 0)
        return 0;

    va_list targets;
    va_start(targets, format);

    int conversions = 0;
    int pos = 0;
    const char* fmt = format;
    while (*fmt != '\0' && pos < length) {
        if (*fmt != '%') {
            if (*fmt != text[pos])
                break;
            ++fmt;
            ++pos;
            continue;
        }

        ++fmt;
        int64_t width = 0;
        for (; *fmt >= '0' && *fmt <= '9'; ++fmt) {
            if (width <= length)  // a width beyond the text can never be met; stop growing it
                width = width * 10 + (*fmt - '0');
        }
        const char letter = *fmt;
        if (!IsConversionLetter(letter))
            break;
        ++fmt;

        if (letter == 's' || letter == 'S') {
            char* target = va_arg(targets, char*);
            const size_t targetBytes = va_arg(targets, size_t);
            if (width > length - pos) {
                ++conversions;  // reached, but the field runs past the text
                break;
            }
            const int fieldLength =
                width > 0 ? static_cast<int>(width) : FieldLengthWithoutWidth(text, length, pos, letter, *fmt);
            if (target == nullptr || static_cast<size_t>(fieldLength) + 1 > targetBytes)
                break;  // a receiver field must never write past its buffer
            ++conversions;
            if (fieldLength > 0) {
                std::memcpy(target, text + pos, static_cast<size_t>(fieldLength));
                target[fieldLength] = '\0';
            }
            pos += fieldLength;
            continue;
        }

        ++conversions;
        if (width > length - pos)
            break;
        const int fieldLength =
            width > 0 ? static_cast<int>(width) : FieldLengthWithoutWidth(text, length, pos, letter, *fmt);
        const char* field = text + pos;
        switch (letter) {
        case 'c':
        case 'C': {
            char* target = va_arg(targets, char*);
            if (fieldLength > 0 && target != nullptr)
                *target = field[0];
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double* target = va_arg(targets, double*);
            if (fieldLength > 0 && target != nullptr)
                *target = ToDouble(field, fieldLength);
            break;
        }
        default: {
            int32_t* target = va_arg(targets, int32_t*);
            if (fieldLength > 0 && target != nullptr)
                *target = ToInt32(field, fieldLength, IntegerBase(letter));
            break;
        }
        }
        pos += fieldLength;
    }

    va_end(targets);
    return conversions;
}
