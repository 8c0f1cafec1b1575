// The text handle's operations live in the library so that its text is allocated and freed on one side.
#include "opix/StringH.h"

#include "opix/StringHandleError.h"

namespace opix {

StringH::StringH() : m_text(nullptr) {}

StringH::~StringH()
{
    delete m_text;
}

void StringH::init(const std::string& text)
{
    if (m_text != nullptr) {
        throw StringHandleError("StringH already inited");
    }
    m_text = new std::string(text);
}

void StringH::init(const char* text)
{
    init(std::string(text != nullptr ? text : ""));
}

const char* StringH::c_str() const
{
    return m_text != nullptr ? m_text->c_str() : "";
}

unsigned StringH::length() const
{
    return m_text != nullptr ? static_cast<unsigned>(m_text->size()) : 0u;
}

} // namespace opix
