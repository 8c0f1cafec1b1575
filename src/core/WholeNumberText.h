// A number of the configuration read whole: the text, blanks around it aside, is one decimal number of the
// classic locale and nothing more. A decimal comma ("0,004"), a unit ("0.25m") or a cut exponent ("1e") would
// otherwise leave a number the operator never wrote ("0", "0.25", "1"), and the core would measure with it.
#pragma once

#include <cstdint>
#include <string>

// Why a text is no number of the kind asked for; None when it is one.
enum class NumberTextFault {
    None,
    NotANumber,   // anything but one decimal number: "0,004", "0.004abc", "1e", "0x10"
    NotFinite,    // "inf", "nan", or beyond the range of a double: "1e400"
    Underflows,   // too close to 0 for a double to hold it as written: "1e-400"
    NotWhole,     // a number, but not a whole one in digits, where one is asked for: "1.5", "1e3"
    OutOfRange,   // a whole number beyond 64 bits
};

// Whether the character is a blank: space, tab, line ends, form feed, vertical tab.
bool IsBlankCharacter(char c);
// The text without the blanks around it.
std::string WithoutBlanksAround(const std::string& text);

// The decimal number the whole text is, blanks around it aside.
NumberTextFault ReadWholeDouble(const std::string& text, double& value);
// The whole number the whole text is, in decimal digits with an optional sign, blanks around it aside.
NumberTextFault ReadWholeInt64(const std::string& text, int64_t& value);

// What the fault says of the text, in the words of a refusal: "'0,004' is not a number".
std::string SayNumberTextFault(const std::string& text, NumberTextFault fault);
// The words of a refusal of a whole number that its element cannot hold: "'65536' is out of range: a whole number
// from -32768 to 32767".
std::string SayOutOfRange(const std::string& text, int64_t lowest, int64_t highest);
