#include "RunArchiveName.h"

#include <Poco/DateTime.h>

#include <cctype>

namespace {

// "yymmddHHMMSS": twelve digits.
constexpr std::string::size_type kStampLength = 12;

bool AreDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

int NumberAt(const std::string& stamp, std::string::size_type at)
{
    return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0');
}

// Twelve digits that "%y%m%d%H%M%S" makes of a moment: a day that its month has, a time of the day. The century
// that "%y" leaves out changes no day but 29 February of 1900, which no run started on.
bool IsStartStamp(const std::string& stamp)
{
    if (stamp.size() != kStampLength || !AreDigits(stamp))
        return false;
    const int year = 2000 + NumberAt(stamp, 0);
    const int month = NumberAt(stamp, 2);
    const int day = NumberAt(stamp, 4);
    return month >= 1 && month <= 12 && day >= 1 && day <= Poco::DateTime::daysOfMonth(year, month) &&
           NumberAt(stamp, 6) <= 23 && NumberAt(stamp, 8) <= 59 && NumberAt(stamp, 10) <= 59;
}

// The number that tells runs of one second apart: from 2 up, written without leading zeros.
bool IsVariant(const std::string& text)
{
    return AreDigits(text) && text[0] != '0' && text != "1";
}

// An archive's name as the configuration gives it: a word of the blank-separated lists, which the archive manager
// takes only without folder separators.
bool IsArchiveExtension(const std::string& text)
{
    return !text.empty() && text != ".." && text.find_first_of(" /\\") == std::string::npos;
}

// "<yymmddHHMMSS>" or "<yymmddHHMMSS>_<n>": the name of a run's folder without the system's prefix.
bool IsRunStamp(const std::string& base)
{
    if (!IsStartStamp(base.substr(0, kStampLength)))
        return false;
    if (base.size() == kStampLength)
        return true;
    return base[kStampLength] == '_' && IsVariant(base.substr(kStampLength + 1));
}

}  // namespace

namespace RunArchiveName {

bool IsOne(const std::string& fileName, const std::vector<std::string>& archives)
{
    for (const std::string& archive : archives) {
        const std::string extension = "." + archive;
        if (!IsArchiveExtension(archive) || fileName.size() <= extension.size() ||
            fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        if (IsRunStamp(fileName.substr(0, fileName.size() - extension.size())))
            return true;
    }
    return false;
}

}  // namespace RunArchiveName
