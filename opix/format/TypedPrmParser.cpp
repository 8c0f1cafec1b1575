#include "TypedPrmParser.h"

#include "FormatXml.h"
#include "opix/ParameterConversionError.h"

#include <cctype>
#include <locale>
#include <sstream>

namespace opix {

namespace {

std::string upperCased(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// False when no value of the type stands at the start of the text. A number beyond its type's range fails
// the read as well, rather than being cut.
template <typename T>
bool readValue(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T read{};
    if (!(in >> read)) {
        return false;
    }
    value = read;
    return true;
}

// The stream rules would wrap a negative text ("-5" to 4294967291 rows); an unsigned parameter with a minus
// sign is refused instead.
template <>
bool readValue<uint32_t>(const std::string& text, uint32_t& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> std::ws;
    if (in.peek() == '-') {
        return false;
    }
    uint32_t read = 0;
    if (!(in >> read)) {
        return false;
    }
    value = read;
    return true;
}

template <>
bool readValue<std::string>(const std::string& text, std::string& value)
{
    std::istringstream in(text);
    std::string word;
    in >> word; // an empty text gives the empty word
    value = word;
    return true;
}

} // namespace

template <typename T>
TypedPrmParser<T>::TypedPrmParser(T* target, const std::string& name) : m_target(target), m_name(upperCased(name))
{
}

template <typename T>
bool TypedPrmParser<T>::parse(const QDomNode& node)
{
    if (!isParameterNamed(m_name, node)) {
        return false;
    }
    if (!readValue(parameterText(node), *m_target)) {
        throw ParameterConversionError(m_name);
    }
    return true;
}

template <typename T>
std::string TypedPrmParser<T>::name() const
{
    return m_name;
}

template class TypedPrmParser<uint32_t>;
template class TypedPrmParser<std::string>;
template class TypedPrmParser<float>;

} // namespace opix
