// The common part of every traits kind: its type name.
#include "opix/Traits.h"

namespace opix {

struct Traits::TraitsImpl {
    explicit TraitsImpl(const char* type) : traitsType(type != nullptr ? type : "") {}
    virtual ~TraitsImpl() = default;

    std::string traitsType;
};

Traits::Traits(const char* traitsType) : m_impl(new TraitsImpl(traitsType)) {}

Traits::Traits(const Traits& other) : m_impl(new TraitsImpl(other.m_impl->traitsType.c_str())) {}

Traits::~Traits()
{
    delete m_impl;
}

const char* Traits::getTraitsTypeInternal() const
{
    return m_impl->traitsType.c_str();
}

} // namespace opix
