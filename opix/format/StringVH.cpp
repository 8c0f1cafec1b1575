// The list handle's operations live in the library so that its texts are allocated and freed on one side.
#include "opix/StringVH.h"

#include "opix/StringHandleError.h"

namespace opix {

StringVH::StringVH() : m_items(nullptr) {}

StringVH::~StringVH()
{
    delete m_items;
}

const char* StringVH::c_str(unsigned index) const
{
    if (m_items == nullptr || index >= m_items->size()) {
        return nullptr;
    }
    return (*m_items)[index].c_str();
}

unsigned StringVH::length() const
{
    return m_items != nullptr ? static_cast<unsigned>(m_items->size()) : 0u;
}

void StringVH::init()
{
    if (m_items != nullptr) {
        throw StringHandleError("StringVH already inited");
    }
    m_items = new std::vector<std::string>();
}

void StringVH::add(const std::string& text)
{
    if (m_items == nullptr) {
        throw StringHandleError("StringVH not inited");
    }
    m_items->push_back(text);
}

void StringVH::add(const char* text)
{
    add(std::string(text != nullptr ? text : ""));
}

} // namespace opix
