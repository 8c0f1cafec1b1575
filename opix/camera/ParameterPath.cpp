/*
 * Takes parameter paths apart as text. A caller reads one element per parsePathElement call and
 * passes the rest to the next call until nothing is left, while the position search and the name
 * check look at the raw characters without the pattern.
 */
#include "ParameterPath.h"

#include <QRegularExpression>
#include <QString>

namespace prmutils {

bool parsePathElement(const std::string& path, std::string& tag, std::string& name, std::string& rest)
{
    // A quote is any of " ' |, and the closing one need not match the opening one; a repeated name
    // attribute leaves its last value in the capture.
    static const QRegularExpression kPathElement(
        QStringLiteral("^\\s*<\\s*([\\w_-]+)(?:\\s+name=[\"|']([\\w\\s_-]+)[\"|'])*\\s*>"));
    // Latin-1 gives one character per byte, so the end position of the match is also a byte offset
    // and can cut the original path below.
    const QString text = QString::fromLatin1(path.data(), static_cast<int>(path.size()));
    QRegularExpressionMatch match = kPathElement.match(text);
    if (!match.hasMatch()) {
        tag.clear();
        name.clear();
        rest = path;
        return false;
    }
    tag = match.captured(1).toLatin1().toStdString();
    name = match.captured(2).toLatin1().toStdString();
    rest = path.substr(static_cast<size_t>(match.capturedEnd(0)));
    return true;
}

int findElementInPath(const std::string& tag, const std::string& path)
{
    const std::string needle = "<" + tag;
    size_t from = 0;
    for (;;) {
        size_t occurrence = path.find(needle, from);
        if (occurrence == std::string::npos)
            return -1;
        // The quotes are paired from the start of the path again for each candidate, because only
        // the pairs before it tell whether it lies inside one; an unclosed quote before it ends
        // the search with -1.
        size_t walk = 0;
        bool insideQuotes = false;
        for (;;) {
            size_t open = path.find_first_of("'\"", walk);
            if (open == std::string::npos || open > occurrence)
                break;
            size_t close = path.find(path[open], open + 1);
            if (close == std::string::npos)
                return -1;
            if (close > occurrence) {
                insideQuotes = true;
                break;
            }
            walk = close + 1;
        }
        if (!insideQuotes)
            return static_cast<int>(occurrence);
        from = occurrence + 1;
    }
}

bool isValidXmlName(const std::string& name)
{
    return name.find_first_of(std::string(" \t\n\r:&<>'\"")) == std::string::npos;
}

} // namespace prmutils
