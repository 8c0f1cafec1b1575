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

bool IsDigitOfBase(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    if (base != 16)
        return false;
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int SkipSign(const char* field, int fieldLength, int pos)
{
    return pos < fieldLength && (field[pos] == '+' || field[pos] == '-') ? pos + 1 : pos;
}

// Whether a field is a number and nothing else: an optional sign, then digits of the base; a conversion
// that takes a fraction also allows one decimal point among the digits and a decimal exponent after them.
// The C conversions would stop at the first character that does not belong and keep what came before
// ("48" of "48?07.038"), so a damaged field would pass as a wrong value; here it fails the scan. Every
// numeric conversion reads through this check.
bool IsWholeNumber(const char* field, int fieldLength, int base, bool takesFraction)
{
    int pos = SkipSign(field, fieldLength, 0);
    bool digits = false;
    bool point = false;
    for (; pos < fieldLength; ++pos) {
        const char c = field[pos];
        if (IsDigitOfBase(c, base))
            digits = true;
        else if (c == '.' && takesFraction && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return false;
    if (pos < fieldLength && takesFraction && (field[pos] == 'e' || field[pos] == 'E')) {
        pos = SkipSign(field, fieldLength, pos + 1);
        const int exponentStart = pos;
        while (pos < fieldLength && IsDigitOfBase(field[pos], 10))
            ++pos;
        if (pos == exponentStart)
            return false;
    }
    return pos == fieldLength;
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

double FieldAsDouble(const char* field, int fieldLength)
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

bool IsFractionLetter(char letter)
{
    return std::strchr("eEfgG", letter) != nullptr;
}

bool IsNumberLetter(char letter)
{
    return letter != 'c' && letter != 'C';
}

// Length of the field that starts at text[pos] for a conversion without a width; `next` is the format
// character that follows the conversion ('\0' at the end of the format). A field never runs past a ',' or
// a '*', which no NMEA field holds: a receiver may send more fields than the format names (the system id
// that newer receivers append), and the checksum and line end follow the last field; read as part of a
// field, either would make it no number.
int FieldLengthWithoutWidth(const char* text, int length, int pos, char letter, char next)
{
    if (letter == 'c' || letter == 'C')
        return text[pos] == next ? 0 : 1;
    int end = pos;
    while (end < length && text[end] != ',' && text[end] != '*' && (next == '\0' || text[end] != next))
        ++end;
    return end - pos;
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
        if (fieldLength > 0 && IsNumberLetter(letter) &&
            !IsWholeNumber(field, fieldLength, IntegerBase(letter), IsFractionLetter(letter))) {
            conversions = kNmeaScanNotANumber;
            break;
        }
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
                *target = FieldAsDouble(field, fieldLength);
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
