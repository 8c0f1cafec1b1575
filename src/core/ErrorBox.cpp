/*
 * Builds boxes from two rules of different length and recognises a box by finding the same rule at
 * both its ends.
 */
#include "ErrorBox.h"

#include <Poco/Exception.h>

namespace {

const std::string kShortRule = std::string(67, '-') + "\n";
// The newline belongs to the rule and keeps the two apart at the start of a text: where the short
// rule has its newline, the long one has its last dash.
const std::string kLongRule = std::string(68, '-') + "\n";

bool IsFramedBy(const std::string& text, const std::string& rule)
{
    // Room for two rules is required, so that a single rule line does not count as both frame
    // lines.
    return text.size() >= 2 * rule.size() && text.compare(0, rule.size(), rule) == 0 &&
           text.compare(text.size() - rule.size(), rule.size(), rule) == 0;
}

}  // namespace

std::string FormatErrorBox(const std::string& text)
{
    return kShortRule + text + "\n" + kShortRule;
}

std::string FormatExceptionBox(const std::string& text, const std::string& message)
{
    return kLongRule + text + "\nException message:\n\t" + message + "\n" + kLongRule;
}

std::string FormatPocoExceptionBox(const Poco::Exception& exception, const std::string& text)
{
    std::string box = kLongRule + text + "\nException message: " + exception.message() + "\n";
    for (const Poco::Exception* inner = exception.nested(); inner != nullptr; inner = inner->nested())
        box += "InnerException message: " + inner->message() + "\n";
    return box + kLongRule;
}

bool IsErrorBox(const std::string& text)
{
    return IsFramedBy(text, kShortRule) || IsFramedBy(text, kLongRule);
}
