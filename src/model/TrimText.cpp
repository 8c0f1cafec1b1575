#include "TrimText.h"

#include "core/WholeNumberText.h"

std::string TrimText(const std::string& text)
{
    // The blanks the C library classifies as white space in the classic locale, the same as a number's.
    return WithoutBlanksAround(text);
}
