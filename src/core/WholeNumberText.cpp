/*
 * Reads configuration texts strictly: blanks around the number are cut, the rest must be consumed
 * to its end, and a fault code tells what went wrong. ReadWholeInt64 falls back on ReadWholeDouble
 * only to name the fault of a text that is not plain digits. The output value is written only when
 * the result is None, so a caller's earlier value survives a refusal. The Say functions turn a
 * refusal into words and check nothing themselves.
 */
#include "WholeNumberText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Sign and decimal digits alone: strtoll would also take blanks after the sign.
bool IsSignedDigits(const std::string& text)
{
    const std::string::size_type digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // Catches both the empty text and a lone sign.
    if (digits == text.size())
        return false;
    for (std::string::size_type at = digits; at < text.size(); ++at)
        if (!std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
    return true;
}

}  // namespace

bool IsBlankCharacter(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string WithoutBlanksAround(const std::string& text)
{
    std::string::size_type begin = 0;
    std::string::size_type end = text.size();
    while (begin < end && IsBlankCharacter(text[begin]))
        ++begin;
    while (end > begin && IsBlankCharacter(text[end - 1]))
        --end;
    // For a text of blanks alone, begin has reached end and the result is empty.
    return text.substr(begin, end - begin);
}

NumberTextFault ReadWholeDouble(const std::string& text, double& value)
{
    const std::string number = WithoutBlanksAround(text);
    // No hexadecimal floats: the core's files hold decimal numbers.
    if (number.empty() || number.find_first_of("xX") != std::string::npos)
        return NumberTextFault::NotANumber;
    // strtod sets errno on a range error but does not reset it on success, so an old ERANGE would
    // be taken for this number's.
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(number.c_str(), &end);
    const bool outOfRange = errno == ERANGE;
    // Checked before the value is looked at: "1e" parses as 1 but stops at the "e", and "0,004"
    // can stop at the comma.
    if (end != number.c_str() + number.size())
        return NumberTextFault::NotANumber;
    // An overflow such as "1e400" comes back as infinity and ends here, before the range check
    // below.
    if (!std::isfinite(parsed))
        return NumberTextFault::NotFinite;
    // strtod says ERANGE of a finite result only where it lies below the normal doubles.
    if (outOfRange)
        return NumberTextFault::Underflows;
    value = parsed;
    return NumberTextFault::None;
}

NumberTextFault ReadWholeInt64(const std::string& text, int64_t& value)
{
    const std::string number = WithoutBlanksAround(text);
    // The double reading sorts the refusals: "1.5" and "1e3" are numbers and become NotWhole,
    // while "abc" stays NotANumber and "1e400" NotFinite.
    if (!IsSignedDigits(number)) {
        double asDecimal = 0.0;
        const NumberTextFault decimal = ReadWholeDouble(number, asDecimal);
        return decimal == NumberTextFault::None ? NumberTextFault::NotWhole : decimal;
    }
    errno = 0;
    const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
    // strtoll clamps to the nearest limit, so errno alone tells 9223372036854775808 from the
    // largest value that fits, 9223372036854775807.
    if (errno == ERANGE)
        return NumberTextFault::OutOfRange;
    value = parsed;
    return NumberTextFault::None;
}

std::string SayNumberTextFault(const std::string& text, NumberTextFault fault)
{
    const std::string quoted = "'" + text + "'";
    switch (fault) {
    case NumberTextFault::None: return quoted + " is a number";
    case NumberTextFault::NotANumber: return quoted + " is not a number";
    case NumberTextFault::NotFinite: return quoted + " is not a finite number";
    case NumberTextFault::Underflows: return quoted + " underflows: it is too close to 0 for a double";
    case NumberTextFault::NotWhole: return quoted + " is not a whole number written in digits";
    case NumberTextFault::OutOfRange: return quoted + " is beyond the range of a 64-bit whole number";
    }
    // Reached only by a value outside the enumerators.
    return quoted;
}

std::string SayOutOfRange(const std::string& text, int64_t lowest, int64_t highest)
{
    return "'" + text + "' is out of range: a whole number from " + std::to_string(lowest) + " to " +
           std::to_string(highest);
}
