/*
 * Looks up texts and numbers in pugixml nodes; a value that is absent or cannot be read ends in a
 * default or in the exception that RaiseError builds. The typed getters work in two steps: a text
 * lookup settles missing and empty, then a parse follows whose strictness depends on
 * ReadsNumbersWhole. Two thread-local variables, set and put back by FileInReading and NumbersOf,
 * hold the path for reports and that strictness, so these objects must be alive on the reading
 * thread before the lookups run. In the lenient mode text after a number is logged and dropped,
 * and integers too wide for their type are cut by the getters. Two free functions at the end fetch
 * the line in front of a byte offset, from a file or from memory.
 */
#include "XmlCfg.h"

#include "TextFormat.h"
#include "UnitConverter.h"
#include "WholeNumberText.h"
#include "ZavException.h"

#include "datafiles/DataFile.h"

#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unistd.h>
#include <vector>

namespace {

const char* KindWord(XmlCfg::ReportKind kind)
{
    switch (kind) {
    case XmlCfg::Missing: return "Missing";
    case XmlCfg::Value: return "Value";
    // Error shares the default branch with values outside the enum, so a word is returned in every
    // case.
    default: return "Error";
    }
}

std::vector<std::string> ContextItems(const std::string& context)
{
    // Blanks around items and empty items are dropped, so a list such as 'Source="a.xml";
    // ;Group="A"' gives two items.
    Poco::StringTokenizer tokens(context, ";", Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

std::string KeyOf(const std::string& item)
{
    // An item without '=' is its own key: find then gives npos and substr takes the whole text.
    return item.substr(0, item.find('='));
}

std::string ElementPart(const std::string& elementName, const std::string& attributeName)
{
    if (elementName.empty())
        return "";
    std::string part = "<" + elementName;
    if (!attributeName.empty())
        part += " " + attributeName + "=???";
    return part + ">";
}

// The value of a present child, or nothing when the child is missing.
bool FindChildText(const pugi::xml_node& node, const std::string& childName, std::string& text)
{
    pugi::xml_node child = node.child(childName.c_str());
    if (!child)
        return false;
    // A child that is present but empty gives "" and true. That is how the callers tell Missing
    // from Value in their reports; text stays untouched when the child is missing.
    text = XmlCfg::WholeText(child);
    return true;
}

// Both variables are per thread, so a reader on one thread does not change the file name or the
// number rules of another. An empty path means that no file has been announced, and reports then
// fall back on the Source item of the context.
thread_local std::string t_fileInReading;
thread_local XmlCfg::NumberSource t_numberSource = XmlCfg::NumberSource::StoredFile;

// Where a decimal number would begin in the text (behind blanks), or null when none begins there: a digit or
// a point before a digit, after an optional sign, and never a hexadecimal "0x".
const char* DecimalStart(const std::string& text)
{
    std::string::size_type at = 0;
    while (at < text.size() && IsBlankCharacter(text[at]))
        ++at;
    const char* begin = text.c_str() + at;
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    // Looking at digits[1] stays within the text: it is read only after digits[0] was a '.' or a
    // '0', and c_str() ends in a NUL. Requiring a digit here also turns away "inf" and "nan",
    // which strtod would take.
    const bool startsNumber = std::isdigit(static_cast<unsigned char>(digits[0])) ||
                              (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
    // strtod would read "0x1F" as 31, so the prefix is refused before any conversion. A plain "0"
    // or "0.5" passes.
    if (!startsNumber || (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
        return nullptr;
    return begin;
}

// The comment of a refused value: the caller's, then what is said of the value.
std::string AfterComment(const std::string& comment, const std::string& said)
{
    return comment.empty() ? said : comment + " - " + said;
}

// The comment of a value that cannot be read or taken: the caller's, then the value itself and what it is not.
std::string CommentOnValue(const std::string& comment, const std::string& text, const char* isNot)
{
    return AfterComment(comment, "'" + text + "' is not " + isNot);
}

std::string NotANumber(const std::string& comment, const std::string& text)
{
    return CommentOnValue(comment, text, "a number");
}

// The comment of a configuration's number that is not read whole: the caller's, then the text and why.
std::string CommentOnNumber(const std::string& comment, const std::string& text, NumberTextFault fault)
{
    return AfterComment(comment, SayNumberTextFault(text, fault));
}

bool TryParseDecimal(const std::string& text, int64_t& value)
{
    std::string::size_type start = 0;
    while (start < text.size() && IsBlankCharacter(text[start]))
        ++start;
    const char* begin = text.c_str() + start;
    // Only a sign and digits pass: strtoll alone would also take blanks after the sign.
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    // For empty or blank text this looks at the closing NUL, which is no digit, so such text is
    // refused here.
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    // strtoll sets errno on overflow but never clears it; without the reset an older ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(begin, &end, 10);
    // The conversion must stop exactly at the end of the text. "42" and " -7" pass; "42 ", "4.2"
    // and "42ms" do not, and ReadInt64 then tries the number at the start.
    if (errno == ERANGE || end != text.c_str() + text.size())
        return false;
    value = parsed;
    return true;
}

}  // namespace

bool XmlCfg::TryParseDouble(const std::string& text, double& value)
{
    if (text.empty() || text.find_first_of("xX") != std::string::npos)
        return false;  // no hexadecimal floats in the core's files
    if (IsBlankCharacter(text.back()))
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Two cases are refused: nothing was converted, or something was left over, as in "12.5 mm".
    // The output is written only after both checks, so a caller's value survives a failure.
    if (end == text.c_str() || end != text.c_str() + text.size())
        return false;
    value = parsed;
    return true;
}

bool XmlCfg::ParseLeadingDouble(const std::string& text, double& value, bool& trailing)
{
    // DecimalStart has already skipped the blanks and ruled out hexadecimal, "inf" and "nan", so
    // strtod finds at least one digit to convert.
    const char* begin = DecimalStart(text);
    if (begin == nullptr)
        return false;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(begin, &end);
    // "1e999" overflows and is refused here, although it starts like a number; value and trailing
    // are then left as they were.
    if (errno == ERANGE || !std::isfinite(parsed))
        return false;
    value = parsed;
    // Blanks count as trailing text too: "12.5 " gives 12.5 with trailing set, just as "12.5 mm"
    // does.
    trailing = *end != '\0';
    return true;
}

bool XmlCfg::ParseLeadingInt64(const std::string& text, int64_t& value, bool& trailing)
{
    const char* begin = DecimalStart(text);
    const char* digits = begin != nullptr && (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    // DecimalStart also accepts a point before a digit, which is no start for a whole number, so
    // ".5" and "-.5" are refused here. "3.7" passes and gives 3 with trailing set, since strtoll
    // stops at the point.
    if (begin == nullptr || !std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (errno == ERANGE)
        return false;
    value = parsed;
    trailing = *end != '\0';
    return true;
}

void XmlCfg::WarnTextAfterNumber(const pugi::xml_node& node, const std::string& elementName,
                                 const std::string& attributeName, const std::string& text, const std::string& number,
                                 const std::string& context)
{
    // The announced path is preferred because the context's Source may be a bare file name that
    // several folders share.
    const std::string file = t_fileInReading.empty() ? FormatSource(context) : t_fileInReading;
    Poco::Logger::get("ZavLogger")
        .warning(Poco::format("%s: the value '%s' of XML Element: %s is read as %s; the text after the number is "
                              "ignored, XML position:%s",
                              file, text, ElementPart(elementName, attributeName), number,
                              FormatPosition(FormatPath(node, elementName), context)));
}

XmlCfg::FileInReading::FileInReading(const std::string& path) : m_previous(t_fileInReading)
{
    // The earlier path was saved by the initializer, so these objects nest: with A announced, an
    // inner object for B makes reports name B, and its end brings A back. They must end in reverse
    // order on the thread that made them, as local objects do.
    t_fileInReading = path;
}

XmlCfg::FileInReading::~FileInReading()
{
    t_fileInReading = m_previous;
}

std::string XmlCfg::GetFileInReading()
{
    // Empty while no FileInReading lives on the calling thread.
    return t_fileInReading;
}

XmlCfg::NumbersOf::NumbersOf(NumberSource source) : m_previous(t_numberSource)
{
    // Nests like FileInReading: an inner object can switch the rules for one document, and the
    // outer rules return when it ends, also when a lookup throws.
    t_numberSource = source;
}

XmlCfg::NumbersOf::~NumbersOf()
{
    t_numberSource = m_previous;
}

bool XmlCfg::ReadsNumbersWhole()
{
    // Asked anew at each read, so the rules that count are those in force when a getter runs, not
    // those in force when the document was loaded.
    return t_numberSource == NumberSource::Configuration;
}

bool XmlCfg::TryParseInt64(const std::string& text, int64_t& value)
{
    return TryParseDecimal(text, value);
}

bool XmlCfg::TryParseHex64(const std::string& text, int64_t& value)
{
    // Hexadecimal texts stand for bit patterns: the full 64 bits are accepted.
    std::string::size_type start = 0;
    while (start < text.size() && IsBlankCharacter(text[start]))
        ++start;
    std::string digits = text.substr(start);
    // More than two characters are required so that a bare "0x" keeps its 'x' and is refused by
    // the digit check below. The prefix is optional: "1F" and "0x1F" both give 31.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Sixteen digits are 64 bits, so strtoull below cannot overflow. Leading zeros count towards
    // the sixteen, and a sign or a blank behind the digits is refused.
    if (digits.empty() || digits.size() > 16 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // The bits are kept as they are: sixteen F digits give -1.
    value = static_cast<int64_t>(std::strtoull(digits.c_str(), nullptr, 16));
    return true;
}

std::string XmlCfg::FormatSource(const std::string& context)
{
    for (const std::string& item : ContextItems(context)) {
        const std::string::size_type equals = item.find('=');
        // The first item with the key Source wins; later ones are not looked at.
        if (equals == std::string::npos || item.substr(0, equals) != "Source")
            continue;
        const std::string quoted = item.substr(equals + 1);
        // The first and the last character are taken off as the quotes that AppendAttribute
        // writes, so Source="cfg_zav.xml" gives cfg_zav.xml. Anything shorter than two characters
        // cannot hold both quotes and gives "".
        return quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : "";
    }
    return "";
}

std::string XmlCfg::FormatPath(const pugi::xml_node& node, const std::string& elementName)
{
    if (!node)
        return "";
    std::string path;
    // Climbs from the node to the root and puts each name in front, so the path reads from the
    // outside in. The document node has no name of its own and ends the climb.
    for (pugi::xml_node n = node; n && n.type() != pugi::node_document; n = n.parent())
        path = "\\" + std::string(n.name()) + path;
    // Callers that report on the node itself pass its own name, which must not appear twice.
    // SelectNode passes its XPath query here, which is then appended as it stands.
    if (!elementName.empty() && elementName != node.name())
        path += "\\" + elementName;
    return path;
}

// Puts identities into the path by replacing the first occurrence of each context key with its
// whole item. With the context 'Group="A"' the path \Root\Group\Channel becomes
// \Root\Group="A"\Channel; a key that the path does not contain, often Source, changes nothing.
std::string XmlCfg::FormatPosition(const std::string& path, const std::string& context)
{
    std::string position = path;
    for (const std::string& item : ContextItems(context)) {
        const std::string key = KeyOf(item);
        // An empty key would be found at position 0 and would put its item in front of the path.
        if (key.empty())
            continue;
        const std::string::size_type at = position.find(key);
        if (at != std::string::npos)
            position.replace(at, key.size(), item);
    }
    return position;
}

std::string XmlCfg::FormatError(const pugi::xml_node& node, const std::string& elementName, ReportKind kind,
                                const std::string& comment, const std::string& context,
                                const std::string& attributeName)
{
    // Poco::format takes a std::string for %s, hence the conversion of the kind's word.
    std::string report = Poco::format("%s:  %s - ", FormatSource(context), std::string(KindWord(kind)));
    report += "XML Element: " + ElementPart(elementName, attributeName);
    if (!comment.empty())
        report += " - " + comment;
    report += ", XML position:" + FormatPosition(FormatPath(node, elementName), context);
    return report;
}

// Does not return, and the lookups rely on it: after a call they go on as if the value were
// present and good, with no return of their own.
void XmlCfg::RaiseError(const pugi::xml_node& node, const std::string& elementName, const std::string& attributeName,
                        ReportKind kind, const std::string& comment, const std::string& context,
                        const Poco::Exception* nested)
{
    std::string report = FormatError(node, elementName, kind, comment, context, attributeName);
    // The context names the source only as the caller wrote it, so the full path is added when a
    // FileInReading is alive.
    if (!t_fileInReading.empty())
        report += " (file " + t_fileInReading + ")";
    if (nested != nullptr)
        throw ZavCfgException(report, *nested, 1);
    throw ZavCfgException(report, 1);
}

// Returns the longer list and leaves the caller's own unchanged, so each nesting level can keep
// its context. An empty key adds nothing.
std::string XmlCfg::AppendAttribute(const std::string& key, const std::string& value, const std::string& context)
{
    if (key.empty())
        return context;
    const std::string item = key + "=\"" + value + "\"";
    return context.empty() ? item : context + ";" + item;
}

pugi::xml_node XmlCfg::SelectNode(const pugi::xml_node& node, const std::string& query, const std::string& comment,
                                  const std::string& context)
{
    pugi::xml_node found;
    try {
        // Only the first match is taken. A query that matches an attribute gives a null node here
        // and so counts as missing: queries must select nodes.
        found = node.select_node(query.c_str()).node();
    } catch (const pugi::xpath_exception& e) {
        // A malformed query is reported as Error with pugixml's message, to keep it apart from a
        // well-formed query that finds nothing, which is Missing.
        RaiseError(node, query, "", Error, comment.empty() ? e.what() : comment + " (" + e.what() + ")", context);
    }
    if (!found)
        RaiseError(node, query, "", Missing, comment, context);
    return found;
}

// Only checks that the query matches something, with the same errors as SelectNode; the match is
// dropped and no nodes are handed back.
void XmlCfg::SelectNodes(const pugi::xml_node& node, const std::string& query, const std::string& comment,
                         const std::string& context)
{
    SelectNode(node, query, comment, context);
}

pugi::xml_node XmlCfg::GetChild(const pugi::xml_node& node, const std::string& name, const std::string& comment,
                                const std::string& context, bool required)
{
    pugi::xml_node child = node.child(name.c_str());
    if (!child && required)
        RaiseError(node, name, "", Missing, comment, context);
    // A null node when the child is absent and not required; callers of the optional form have to
    // test it.
    return child;
}

std::string XmlCfg::WholeText(const pugi::xml_node& node)
{
    std::string text;
    // Only direct children count, so text inside nested elements is left out. '12<!-- x -->34'
    // gives "1234".
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

bool XmlCfg::IsBlankOnly(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), IsBlankCharacter);
}

std::string XmlCfg::GetText(const pugi::xml_node& node, const std::string& defaultValue, const std::string& comment,
                            const std::string& context, bool required)
{
    // Blanks are text here: an element holding only spaces returns them, unlike in
    // GetChildNumberText.
    const std::string text = WholeText(node);
    if (!text.empty())
        return text;
    // An empty element is reported as Missing as well, because this lookup does not tell absent
    // text from empty text.
    if (required)
        RaiseError(node, node.name(), "", Missing, comment, context);
    return defaultValue;
}

// The two flags cover different cases: required raises Missing when the attribute is absent,
// requiredNotEmpty raises Value when it is there but empty. With requiredNotEmpty alone, an absent
// attribute still gives the default.
std::string XmlCfg::GetAttribute(const pugi::xml_node& node, const std::string& defaultValue,
                                 const std::string& attributeName, const std::string& comment,
                                 const std::string& context, bool required, bool requiredNotEmpty)
{
    pugi::xml_attribute attribute = node.attribute(attributeName.c_str());
    if (!attribute) {
        if (required)
            RaiseError(node, node.name(), attributeName, Missing, comment, context);
        return defaultValue;
    }
    const std::string value = attribute.value();
    if (!value.empty())
        return value;
    if (requiredNotEmpty)
        RaiseError(node, node.name(), attributeName, Value, comment, context);
    return defaultValue;
}

std::string XmlCfg::GetChildText(const pugi::xml_node& node, const std::string& defaultValue,
                                 const std::string& childName, const std::string& comment,
                                 const std::string& context, bool required, bool requiredNotEmpty)
{
    std::string text;
    // Presence is settled before emptiness, so <Name/> falls under requiredNotEmpty and a wholly
    // absent Name under required.
    if (!FindChildText(node, childName, text)) {
        if (required)
            RaiseError(node, childName, "", Missing, comment, context);
        return defaultValue;
    }
    if (!text.empty())
        return text;
    if (requiredNotEmpty)
        RaiseError(node, childName, "", Value, comment, context);
    return defaultValue;
}

std::string XmlCfg::GetChildAttribute(const pugi::xml_node& node, const std::string& defaultValue,
                                      const std::string& childName, const std::string& attributeName,
                                      const std::string& comment, const std::string& context, bool required,
                                      bool requiredNotEmpty)
{
    // An empty child name means the attribute belongs to the node itself.
    pugi::xml_node owner = childName.empty() ? node : node.child(childName.c_str());
    // A missing child gives a null attribute, so an absent element and an absent attribute take
    // the same path and give the same Missing report.
    pugi::xml_attribute attribute = owner ? owner.attribute(attributeName.c_str()) : pugi::xml_attribute();
    if (!attribute) {
        if (required)
            RaiseError(node, childName, attributeName, Missing, comment, context);
        return defaultValue;
    }
    const std::string value = attribute.value();
    if (!value.empty())
        return value;
    if (requiredNotEmpty)
        RaiseError(node, childName, attributeName, Value, comment, context);
    return defaultValue;
}

std::string XmlCfg::GetChildNumberText(const pugi::xml_node& node, const std::string& childName,
                                       const std::string& comment, const std::string& context, bool required,
                                       bool requiredNotEmpty)
{
    std::string text;
    if (!FindChildText(node, childName, text)) {
        if (required)
            RaiseError(node, childName, "", Missing, comment, context);
        return "";
    }
    // The text is returned with its surrounding blanks, for the parsers to judge and the reports
    // to quote. Blank text becomes "", which the number getters take as the sign to use their
    // default.
    if (!IsBlankOnly(text))
        return text;
    if (requiredNotEmpty)
        RaiseError(node, childName, "", Value, comment, context);
    return "";
}

double XmlCfg::GetChildDouble(const pugi::xml_node& node, const std::string& childName, const std::string& comment,
                              const std::string& context, bool required, bool requiredNotEmpty, double defaultValue)
{
    const std::string text = GetChildNumberText(node, childName, comment, context, required, requiredNotEmpty);
    if (text.empty())
        return defaultValue;
    return ReadChildDoubleText(node, childName, text, comment, context);
}

double XmlCfg::ReadChildDoubleText(const pugi::xml_node& node, const std::string& childName, const std::string& text,
                                   const std::string& comment, const std::string& context)
{
    // The lenient attempts below must not run for a configuration: they accept texts such as "inf"
    // that its rules refuse.
    if (ReadsNumbersWhole())
        return ReadDouble(node, childName, "", text, Error, comment, context);
    double value = 0.0;
    // Tried before ReadDouble because it takes "inf" as a whole text, which ReadDouble refuses.
    // "12.5 mm" fails here and comes out of ReadDouble as 12.5 with a warning.
    if (TryParseDouble(text, value))
        return value;
    if (text == "nan")  // the core writes NaN this way
        return std::nan("");
    return ReadDouble(node, childName, "", text, Error, comment, context);
}

double XmlCfg::ReadDouble(const pugi::xml_node& node, const std::string& childName, const std::string& attributeName,
                          const std::string& text, ReportKind kind, const std::string& comment,
                          const std::string& context)
{
    double value = 0.0;
    if (ReadsNumbersWhole()) {
        const NumberTextFault fault = ReadWholeDouble(text, value);
        // RaiseError does not return, so the value handed back below was read without a fault.
        if (fault != NumberTextFault::None)
            RaiseError(node, childName, attributeName, kind, CommentOnNumber(comment, text, fault), context);
        return value;
    }
    bool trailing = false;
    if (!ParseLeadingDouble(text, value, trailing))
        RaiseError(node, childName, attributeName, kind, NotANumber(comment, text), context);
    // The warning shows the number as it was understood, so the log tells what was kept of the
    // text.
    if (trailing)
        WarnTextAfterNumber(node, childName, attributeName, text, TextFormat::FormatDouble(value), context);
    return value;
}

void XmlCfg::RequireUnitOfKind(const pugi::xml_node& node, const std::string& childName,
                               const std::string& attributeName, const std::string& unit, UnitKind kind,
                               const std::string& valueName, const std::string& valueText, const std::string& context)
{
    if (IsUnitOfKind(unit, kind))
        return;
    const std::string said =
        "'" + unit + "' is not a unit of " + valueName + " '" + valueText + "', " + SayUnitKind(kind);
    // A configuration is refused for any mismatch. A stored file is refused only if the unit
    // cannot be converted at all; a convertible unit of another kind goes on to the warning and
    // the method returns normally.
    if (ReadsNumbersWhole() || !UnitConverter::Converts(unit))
        RaiseError(node, childName, attributeName, Error, said, context);
    const std::string file = t_fileInReading.empty() ? FormatSource(context) : t_fileInReading;
    Poco::Logger::get("ZavLogger")
        .warning(Poco::format("%s: XML Element: %s - %s; it is read in '%s' as the measurement recorded it, XML "
                              "position:%s",
                              file, ElementPart(childName, attributeName), said, unit,
                              FormatPosition(FormatPath(node, childName), context)));
}

int64_t XmlCfg::ReadInt64(const pugi::xml_node& node, const std::string& childName, const std::string& attributeName,
                          const std::string& text, ReportKind kind, const std::string& comment,
                          const std::string& context)
{
    int64_t value = 0;
    if (ReadsNumbersWhole()) {
        const NumberTextFault fault = ReadWholeInt64(text, value);
        if (fault != NumberTextFault::None)
            RaiseError(node, childName, attributeName, kind, CommentOnNumber(comment, text, fault), context);
        return value;
    }
    // The whole text is tried first so that a clean number gives no warning. "42" ends here, while
    // "42 " and "3.7" go on below and give 42 and 3, each with a warning.
    if (TryParseInt64(text, value))
        return value;
    bool trailing = false;
    if (!ParseLeadingInt64(text, value, trailing))
        RaiseError(node, childName, attributeName, kind, NotANumber(comment, text), context);
    if (trailing)
        WarnTextAfterNumber(node, childName, attributeName, text, std::to_string(value), context);
    return value;
}

namespace {

// The low bits of a whole number, as the core always cut a stored file's to the type it keeps it in.
int32_t Low32Bits(int64_t value)
{
    // The cut goes through unsigned types, where dropping high bits is well defined: 4294967297
    // gives 1 and 4294967295 gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int16_t Low16Bits(int64_t value)
{
    // The same cut to 16 bits: 65537 gives 1 and 40000 gives -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value)));
}

// The limits are held in 64 bits so that a value can be compared with them before it is cut.
const int64_t kLowestInt32 = std::numeric_limits<int32_t>::min();
const int64_t kHighestInt32 = std::numeric_limits<int32_t>::max();
const int64_t kLowestInt16 = std::numeric_limits<int16_t>::min();
const int64_t kHighestInt16 = std::numeric_limits<int16_t>::max();
const uint64_t kHighestMask32 = 0xFFFFFFFFull;

}  // namespace

int64_t XmlCfg::ReadIntInRange(const pugi::xml_node& node, const std::string& childName,
                               const std::string& attributeName, const std::string& text, int radix, ReportKind kind,
                               int64_t lowest, int64_t highest, const std::string& comment,
                               const std::string& context)
{
    int64_t value = 0;
    // The limits passed in apply to decimal numbers only. The mask 0xFFFFFFFF is 4294967295, above
    // the highest int32_t, and would fail them, so this branch has its own limit and returns
    // before the range check.
    if (radix == 16) {
        // A mask is a bit pattern written whole: it is read whole or refused, and a configuration's holds no more
        // bits than the mask has.
        if (!TryParseHex64(ReadsNumbersWhole() ? WithoutBlanksAround(text) : text, value))
            RaiseError(node, childName, attributeName, kind, NotANumber(comment, text), context);
        // Compared without a sign: a mask with its top bit set, such as 0x8000000000000000, is
        // negative as int64_t and would slip under a signed limit.
        if (ReadsNumbersWhole() && static_cast<uint64_t>(value) > kHighestMask32) {
            const std::string said = "'" + text + "' is out of range: a mask of at most 32 bits, up to 0xFFFFFFFF";
            RaiseError(node, childName, attributeName, kind, AfterComment(comment, said), context);
        }
        return value;
    }
    value = ReadInt64(node, childName, attributeName, text, kind, comment, context);
    // Only a configuration is held to the range. A stored file's 40000 for a 16-bit element leaves
    // here unchanged and is cut by the getter.
    if (ReadsNumbersWhole() && (value < lowest || value > highest))
        RaiseError(node, childName, attributeName, kind, AfterComment(comment, SayOutOfRange(text, lowest, highest)),
                   context);
    return value;
}

// Shared by the 16-bit and 32-bit getters. An empty attribute name selects the child's text, so a
// getter for attributes must always pass a name.
bool XmlCfg::ReadChildWhole(const pugi::xml_node& node, const std::string& childName,
                            const std::string& attributeName, int radix, int64_t lowest, int64_t highest,
                            const std::string& comment, const std::string& context, bool required,
                            bool requiredNotEmpty, int64_t& value)
{
    // A child's text reports as a value, an attribute's as an error, as the configuration's reports always did.
    const bool ofAChild = attributeName.empty();
    const std::string text =
        ofAChild ? GetChildNumberText(node, childName, comment, context, required, requiredNotEmpty)
                 : GetChildAttribute(node, "", childName, attributeName, comment, context, required, requiredNotEmpty);
    // False tells the getter to use its default, and value is not touched. Blank child text has
    // already become "", but a blank attribute is passed on to the parser as text.
    if (text.empty())
        return false;
    value = ReadIntInRange(node, childName, attributeName, text, radix, ofAChild ? Value : Error, lowest, highest,
                           comment, context);
    return true;
}

int32_t XmlCfg::GetChildInt(const pugi::xml_node& node, const std::string& childName, int32_t defaultValue,
                            const std::string& comment, const std::string& context, bool required,
                            bool requiredNotEmpty)
{
    int64_t value = 0;
    // In a configuration the value already fits, so the cut changes nothing; it takes effect only
    // on a stored file's number.
    return ReadChildWhole(node, childName, "", 10, kLowestInt32, kHighestInt32, comment, context, required,
                          requiredNotEmpty, value)
               ? Low32Bits(value)
               : defaultValue;
}

int16_t XmlCfg::GetChildInt16(const pugi::xml_node& node, const std::string& childName, int16_t defaultValue,
                              const std::string& comment, const std::string& context, bool required,
                              bool requiredNotEmpty)
{
    // With the 16-bit limits, 40000 is refused in a configuration and gives -25536 from a stored
    // file.
    int64_t value = 0;
    return ReadChildWhole(node, childName, "", 10, kLowestInt16, kHighestInt16, comment, context, required,
                          requiredNotEmpty, value)
               ? Low16Bits(value)
               : defaultValue;
}

int64_t XmlCfg::GetChildInt64(const pugi::xml_node& node, const std::string& childName, const std::string& comment,
                              const std::string& context)
{
    // Both flags are off, so a missing or blank child gives 0 and cannot be told from a written 0.
    // Text that is no number still raises an error.
    const std::string text = GetChildNumberText(node, childName, comment, context, false, false);
    if (text.empty())
        return 0;
    return ReadInt64(node, childName, "", text, Error, comment, context);
}

int32_t XmlCfg::GetChildAttributeInt(const pugi::xml_node& node, const std::string& childName,
                                     const std::string& attributeName, int32_t defaultValue, int radix,
                                     const std::string& comment, const std::string& context, bool required,
                                     bool requiredNotEmpty)
{
    int64_t value = 0;
    // A radix other than 16 is read as decimal. The mask 0xFFFFFFFF passes as 4294967295 and the
    // cut makes it -1.
    return ReadChildWhole(node, childName, attributeName, radix == 16 ? 16 : 10, kLowestInt32, kHighestInt32, comment,
                          context, required, requiredNotEmpty, value)
               ? Low32Bits(value)
               : defaultValue;
}

int16_t XmlCfg::GetChildAttributeInt16(const pugi::xml_node& node, const std::string& childName,
                                       const std::string& attributeName, int16_t defaultValue,
                                       const std::string& comment, const std::string& context, bool required,
                                       bool requiredNotEmpty)
{
    int64_t value = 0;
    return ReadChildWhole(node, childName, attributeName, 10, kLowestInt16, kHighestInt16, comment, context, required,
                          requiredNotEmpty, value)
               ? Low16Bits(value)
               : defaultValue;
}

namespace {

const int64_t kLineWindowBytes = 200;

// Where the window of bytes quoted before the offset starts, and how many it takes.
int64_t LineWindowStart(int64_t offset)
{
    // Negative for offsets below 199; the callers begin at byte 0 then.
    return offset - (kLineWindowBytes - 1);
}

int64_t LineWindowLength(int64_t offset)
{
    // For offset 500 the window starts at 301 and takes 200 bytes. For offset 50 the start would
    // be -149, so only the 50 bytes from the beginning of the file are taken.
    return LineWindowStart(offset) < 0 ? offset : kLineWindowBytes;
}

// The last line of the window's text, which ends at its first NUL.
std::string LastLineOf(std::string text)
{
    // Cut at the NUL first, so that a line feed behind it cannot be taken for the start of the
    // last line.
    text = text.substr(0, text.find('\0'));
    const std::string::size_type lastLineFeed = text.rfind('\n');
    // The line feed itself stays at the front of the result; text without one is returned whole,
    // which may be just the tail of a line longer than the window.
    return lastLineFeed == std::string::npos ? text : text.substr(lastLineFeed);
}

}  // namespace

std::string ReadLineBeforeOffset(const std::string& fileName, int64_t offset)
{
    if (offset <= 0)
        return "";
    const int64_t start = LineWindowStart(offset);
    std::string text(static_cast<size_t>(LineWindowLength(offset)), '\0');
    try {
        const CFileDescriptor file = DataFile::OpenToRead(fileName);
        // pread takes the position as an argument, so no separate seek is needed, and it may
        // deliver fewer bytes than asked when the file ends early.
        const ssize_t got = ::pread(file.Get(), &text[0], text.size(), static_cast<off_t>(start < 0 ? 0 : start));
        // Shrinks the buffer to what was read; an error, which pread reports as -1, leaves it
        // empty.
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    } catch (const Poco::Exception&) {
        // The line is only a quotation for a report, so a file that cannot be opened gives ""
        // rather than a second error.
        return "";
    }
    return LastLineOf(text);
}

std::string LineBeforeOffset(const std::string& bytes, int64_t offset)
{
    if (offset <= 0)
        return "";
    const int64_t start = std::max<int64_t>(LineWindowStart(offset), 0);
    // substr throws when its start lies beyond the end, so an offset too far behind the bytes is
    // answered here. A window that only runs past the end is shortened by substr itself.
    if (start >= static_cast<int64_t>(bytes.size()))
        return "";
    return LastLineOf(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(LineWindowLength(offset))));
}
