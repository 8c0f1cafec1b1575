/*
 * Keeps the settings of a file connection and turns its separator from hexadecimal text into
 * bytes. Init stores the values and lets ParseSeparator fill the byte array and its length,
 * throwing when the text cannot be used. Reset empties them all again.
 */
#include "ConnectionTypeFile.h"

#include "core/ZavException.h"

#include <cctype>

namespace {

// Both digits are checked first, because stoul would accept a sign or stop at a bad second
// character. On failure the value is untouched.
bool ParseHexPair(char high, char low, uint8_t& value)
{
    if (!std::isxdigit(static_cast<unsigned char>(high)) || !std::isxdigit(static_cast<unsigned char>(low)))
        return false;
    const std::string pair{high, low};
    value = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
    return true;
}

}  // namespace

void CConnectionTypeFile::Reset()
{
    m_file.clear();
    m_fileType = 0;
    m_separatorText.clear();
    m_separatorBytes.reset();
    m_separatorLength = 0;
}

void CConnectionTypeFile::InitGuard()
{
    throw ZavCfgException("ConnectionTypeFile - init - inappropriate Init call");
}

void CConnectionTypeFile::Init(const std::string& file, int32_t fileType, const std::string& separator)
{
    m_file = file;
    m_fileType = fileType;
    m_separatorText = separator;
    if (!ParseSeparator())
        throw ZavCfgException("ConnectionTypeFile - init - incorrect separator");
}

// "0x0D0A" gives the two bytes 13 and 10.
bool CConnectionTypeFile::ParseSeparator()
{
    // Only a lower-case "0x" is a prefix; "0X" is read as a (bad) pair.
    const std::string::size_type start = m_separatorText.compare(0, 2, "0x") == 0 ? 2 : 0;
    const std::string digits = m_separatorText.substr(start);
    if (digits.size() < 2)
        return true;
    const size_t byteCount = digits.size() / 2;  // an odd last digit is ignored
    // Checked before the count is narrowed to 8 bits, where a larger one would wrap.
    if (byteCount > static_cast<size_t>(kMaxSeparatorBytes))
        return false;
    m_separatorBytes.reset(new uint8_t[byteCount]());
    m_separatorLength = static_cast<uint8_t>(byteCount);
    for (size_t i = 0; i < byteCount; ++i) {
        if (!ParseHexPair(digits[2 * i], digits[2 * i + 1], m_separatorBytes[i]))
            return false;
    }
    return true;
}
