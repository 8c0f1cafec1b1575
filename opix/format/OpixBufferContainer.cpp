/*
 * Supplies the answers a subclass inherits for requests its layout does not serve;
 * SingleBufferContainer, for example, overrides getBlock but leaves getSubComponentBlock to return
 * null here.
 */
#include "OpixBufferContainer.h"

namespace opix {

OpixBuffer::Container::~Container() = default;

// Leaves m_format and m_noScans untouched, so scans() stays 0 on the base.
bool OpixBuffer::Container::allocate(const DataFormat*, int)
{
    return false;
}

const uint8_t* OpixBuffer::Container::getReadPointer(const char*, const char*, int) const
{
    return nullptr;
}

uint8_t* OpixBuffer::Container::getWritePointer(const char*, const char*, int)
{
    return nullptr;
}

const uint8_t* OpixBuffer::Container::getSubComponentBlock(const char*, const char*) const
{
    return nullptr;
}

uint8_t* OpixBuffer::Container::getSubComponentBlock(const char*, const char*)
{
    return nullptr;
}

const uint8_t* OpixBuffer::Container::getBlock() const
{
    return nullptr;
}

uint8_t* OpixBuffer::Container::getBlock()
{
    return nullptr;
}

void OpixBuffer::Container::clear() {}

} // namespace opix
