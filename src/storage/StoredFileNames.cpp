/*
 * Decides from a name's text alone, case-sensitively and without looking at the disk, whether it
 * fits a fixed set of names and patterns.
 */
#include "StoredFileNames.h"

#include <cctype>

namespace StoredFileNames {

namespace {

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check must come first: for a shorter text the unsigned subtraction would wrap and
    // compare would throw std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name made of the prefix, at least one character and the suffix.
bool IsNamedFile(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    return name.size() > prefix.size() + suffix.size() && StartsWith(name, prefix) && EndsWith(name, suffix);
}

bool IsDamagedEventsCopy(const std::string& name)
{
    const std::string first = "events.xml.damaged";
    if (name == first)
        return true;
    // A trailing dot with no number is refused here, since the digit loop would run zero times and
    // accept it.
    if (!StartsWith(name, first + ".") || name.size() == first.size() + 1)
        return false;
    for (std::string::size_type i = first.size() + 1; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

bool IsStoredFileName(const std::string& name)
{
    // Without this, "Signal_a/b.dat" would pass the prefix and suffix test although it leads into
    // a subfolder.
    if (name.find('/') != std::string::npos)
        return false;
    return name == "header.xml" || name == "header.ori" || name == "events.xml" || IsDamagedEventsCopy(name) ||
           IsNamedFile(name, "Signal_", ".dat") || IsNamedFile(name, "Signal_", ".txt") ||
           IsNamedFile(name, "Channel_", ".dat");
}

}  // namespace StoredFileNames
