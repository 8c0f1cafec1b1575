#include "UserInfoRefusal.h"

#include "core/TextFormat.h"
#include "core/UnitConverter.h"
#include "core/Utf8Text.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::string UserTextRefusal(const std::string& field, const std::string& text)
{
    const std::string fault = UserTextFault(text);
    return fault.empty() ? "" : Poco::format("UserInfo::%s - %s", field, fault);
}

// The header keeps the start position in its own unit; a finite position that the unit turns into an
// infinity would come back as another value. Infinities and NaN themselves are written and read back as such.
std::string StartKmRefusal(double startKm, const std::string& storedUnit)
{
    if (!std::isfinite(startKm) || std::isfinite(UnitConverter::ToUnit(storedUnit, startKm)))
        return "";
    return Poco::format("UserInfo::StartKm - the value %s cannot be stored in '%s'!",
                        TextFormat::FormatDouble(startKm), storedUnit);
}

// The header loader reads the kilometrage direction and the orientation as -1 or 1 only.
std::string SignRefusal(const std::string& field, int32_t value)
{
    if (value == -1 || value == 1)
        return "";
    return Poco::format("UserInfo::%s - the value %d is neither -1 nor 1!", field, static_cast<int>(value));
}

// The header loader reads SingleLine as 0 or 1 only.
std::string SingleLineRefusal(const std::string& text)
{
    const int singleLine = SingleLineValue(text);
    if (singleLine == 0 || singleLine == 1)
        return "";
    return Poco::format("UserInfo::SingleLine - the value '%s' is neither 0 nor 1!", text);
}

std::string CustomDataRefusal(const zav::protobuf::KeyValue& entry)
{
    std::string refusal = UserTextRefusal("CustomData", entry.key());
    if (refusal.empty())
        refusal = UserTextRefusal(entry.key(), entry.value());
    if (refusal.empty() && entry.key() == "SingleLine")
        refusal = SingleLineRefusal(entry.value());
    return refusal;
}

}  // namespace

std::string UserTextFault(const std::string& text)
{
    if (TextFormat::HasControlCharacter(text))
        return "the text holds a control character!";
    if (!Utf8Text::IsValid(text))
        return "the text is not valid UTF-8!";
    return "";
}

std::string UserInfoRefusal(const zav::protobuf::UserInfo& userInfo, const std::string& startKmUnit)
{
    std::vector<std::string> refusals{UserTextRefusal("Name", userInfo.name()),
                                      UserTextRefusal("Note", userInfo.note())};
    for (const zav::protobuf::KeyValue& entry : userInfo.customdata())
        refusals.push_back(CustomDataRefusal(entry));
    refusals.push_back(SignRefusal("Kilometrage", userInfo.kilometrage()));
    refusals.push_back(SignRefusal("Orientation", userInfo.orientation()));
    refusals.push_back(StartKmRefusal(userInfo.startkm(), startKmUnit));
    for (const std::string& refusal : refusals)
        if (!refusal.empty())
            return refusal;
    return "";
}

int SingleLineValue(const std::string& text)
{
    int value = 0;
    return Poco::NumberParser::tryParse(text, value) ? value : 0;
}
