#include "Utf8Text.h"

namespace Utf8Text {

namespace {

const char* const kReplacementCharacter = "\xef\xbf\xbd";  // U+FFFD

bool InRange(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// The allowed range of the byte after a lead byte: it excludes overlong forms, surrogates (lead 0xED) and
// code points beyond U+10FFFF (lead 0xF4).
void SecondByteRange(unsigned char lead, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xbf;
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;
}

// The number of continuation bytes a lead byte announces; -1 for a byte that starts no sequence.
int ContinuationCount(unsigned char lead)
{
    if (lead < 0x80)
        return 0;
    if (InRange(lead, 0xc2, 0xdf))
        return 1;
    if (InRange(lead, 0xe0, 0xef))
        return 2;
    if (InRange(lead, 0xf0, 0xf4))
        return 3;
    return -1;
}

bool IsNonCharacterFFFEOrFFFF(const std::string& text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]) == 0xef && static_cast<unsigned char>(text[at + 1]) == 0xbf &&
           InRange(static_cast<unsigned char>(text[at + 2]), 0xbe, 0xbf);
}

// The length of the valid character that starts at the offset, or 0 when none starts there.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const int continuations = ContinuationCount(lead);
    if (continuations <= 0)
        return continuations == 0 ? 1 : 0;
    if (text.size() - at <= static_cast<std::size_t>(continuations))
        return 0;  // cut short at the end of the text
    unsigned char low = 0;
    unsigned char high = 0;
    SecondByteRange(lead, low, high);
    if (!InRange(static_cast<unsigned char>(text[at + 1]), low, high))
        return 0;
    for (int i = 2; i <= continuations; ++i)
        if (!InRange(static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]), 0x80, 0xbf))
            return 0;
    if (continuations == 2 && IsNonCharacterFFFEOrFFFF(text, at))
        return 0;
    return static_cast<std::size_t>(continuations) + 1;
}

}  // namespace

bool IsValid(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string Readable(const std::string& text)
{
    std::string readable;
    readable.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        if (length == 0) {
            readable += kReplacementCharacter;
            ++at;
        } else {
            readable.append(text, at, length);
            at += length;
        }
    }
    return readable;
}

}  // namespace Utf8Text
